#include "toolkit/LeftAlignedFlowLayout.h"

#include <cmath>
#include <optional>

namespace zorvane {

std::vector<CollectionViewLayoutAttributes> LeftAlignedFlowLayout::layoutAttributesForElements(Rect rect) const {
    auto attributes = FlowLayout::layoutAttributesForElements(rect);
    alignRows(attributes, rect);
    return attributes;
}

void LeftAlignedFlowLayout::alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect) const {
    double margin = 0.0;
    // None before the first item, so the first item always starts a row at the inset, whatever its centre.
    std::optional<double> previousCentreY;
    for (auto& a : attributes) {
        Rect& f = a.frame;
        double centreY = std::round(f.midY()); // halves away from zero
        if (!previousCentreY || centreY != *previousCentreY) margin = sectionInset().left;
        f.origin.x = margin;
        margin += f.width() + minimumInteritemSpacing();
        previousCentreY = centreY;
    }
}

} // namespace zorvane
