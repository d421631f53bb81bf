#pragma once

#include "platform/ui/FlowLayout.h"

#include <vector>

namespace zorvane {

// Packs each row of the flow layout against the left inset, items `minimumInteritemSpacing` apart; a row
// begins with the first item whose top, in whole points, is at least the lowest bottom edge seen so far
// (also in whole points), so sub-point differences never split a row. Left to right only.
class CustomCollectionViewFlowLayout : public FlowLayout {
    ZORVANE_OBJECT(CustomCollectionViewFlowLayout)
  public:
    CustomCollectionViewFlowLayout() = default;

    // The base's attributes for `rect`, moved horizontally only.
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(Rect rect) const override;

  protected:
    // The row packing on its own, applied in place to what the base returned for `rect`.
    void alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect rect) const;
};

} // namespace zorvane
