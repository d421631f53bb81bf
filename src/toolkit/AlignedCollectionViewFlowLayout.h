#pragma once

#include "platform/ui/FlowLayout.h"

#include <vector>

namespace zorvane {

// Packs each row of the flow layout against its leading edge: the left inset left to right, the rectangle's
// right edge less the right inset right to left (the direction is read on every pass). Items of a row stand
// `minimumInteritemSpacing` apart; a row begins with the first item whose top is at or below the lowest
// bottom edge seen so far.
class AlignedCollectionViewFlowLayout : public FlowLayout {
    ZORVANE_OBJECT(AlignedCollectionViewFlowLayout)
  public:
    AlignedCollectionViewFlowLayout() = default;

    // The base's attributes for `rect`, moved horizontally only.
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(Rect rect) const override;

  protected:
    // The row packing on its own, applied in place to what the base returned for `rect`.
    void alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect rect) const;
};

} // namespace zorvane
