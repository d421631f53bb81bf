#pragma once

#include "platform/ui/FlowLayout.h"

#include <vector>

namespace zorvane {

// Packs each row of the flow layout against the left inset, items `minimumInteritemSpacing` apart; a row
// begins where an item's centre line (rounded to whole points) differs from the previous item's. Left to
// right only.
class LeftAlignedFlowLayout : public FlowLayout {
    ZORVANE_OBJECT(LeftAlignedFlowLayout)
  public:
    LeftAlignedFlowLayout() = default;

    // The base's attributes for `rect`, moved horizontally only.
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(Rect rect) const override;

  protected:
    // The row packing on its own, applied in place to what the base returned for `rect`.
    void alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect rect) const;
};

} // namespace zorvane
