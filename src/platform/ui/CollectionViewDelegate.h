#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace zorvane {

class CollectionView;
class CollectionViewCell;

// Item events. Held weakly; also the collection's scroll delegate.
class CollectionViewDelegate : public ScrollViewDelegate {
  public:
    virtual void didSelectItem(CollectionView&, const IndexPath&) {}
    virtual void willDisplay(CollectionView&, CollectionViewCell&, const IndexPath&) {}
};

} // namespace zorvane
