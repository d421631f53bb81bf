#pragma once

#include "platform/ui/FlowLayout.h"

#include <vector>

namespace zorvane {

// Packs each row of the flow layout against the left inset, each item `minimumInteritemSpacing` after the
// previous one; an item begins a row when its top differs at all from the previous item's top. Left to
// right only. Rows whose items differ in height are centred by the base, so their tops differ: give this
// layout rows of one height.
class UICollectionViewLeftAlignedLayout : public FlowLayout {
    ZORVANE_OBJECT(UICollectionViewLeftAlignedLayout)
  public:
    UICollectionViewLeftAlignedLayout() = default;

    // The base's attributes for `rect`, moved horizontally only.
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(Rect rect) const override;

  protected:
    // The row packing on its own, applied in place to what the base returned for `rect`.
    void alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect rect) const;
};

} // namespace zorvane
