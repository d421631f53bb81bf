#pragma once

#include "platform/ui/IndexPath.h"

#include <memory>

namespace zorvane {

class CollectionView;
class CollectionViewCell;

// What a collection shows. Held weakly; asked for cells only for the items in the visible rect.
class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath&) = 0;
};

} // namespace zorvane
