#pragma once

#include "platform/ui/FlowLayout.h"

#include <vector>

namespace zorvane {

// Packs each row of the flow layout with a fixed 3-point gap, whatever `minimumInteritemSpacing` says. A row
// begins with an item the base placed exactly at the left inset; that item stays where the base put it.
// Left to right only.
class SFFlowLayout : public FlowLayout {
    ZORVANE_OBJECT(SFFlowLayout)
  public:
    SFFlowLayout() = default;

    // The gap between the items of a row; fixed for the layout's life.
    double itemSpacing() const { return itemSpacing_; }

    // The base's attributes for `rect`, moved horizontally only.
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(Rect rect) const override;

  protected:
    // The row packing on its own, applied in place to what the base returned for `rect`.
    void alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect rect) const;

  private:
    const double itemSpacing_ = 3.0;
};

} // namespace zorvane
