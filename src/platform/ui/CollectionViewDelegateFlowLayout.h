#pragma once

#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/Size.h"

namespace zorvane {

class FlowLayout;

// Per-item sizes and per-section spacings for a flow layout. Each answer defaults to the layout's own value,
// so a delegate overrides only what it decides.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
  public:
    virtual Size sizeForItem(CollectionView&, const FlowLayout& layout, const IndexPath&);
    virtual double minimumLineSpacing(CollectionView&, const FlowLayout& layout, int section);
    virtual double minimumInteritemSpacing(CollectionView&, const FlowLayout& layout, int section);
    virtual EdgeInsets insetForSection(CollectionView&, const FlowLayout& layout, int section);
};

} // namespace zorvane
