/*
 * Re-places the base flow layout's items row by row from the left inset.
 */
#include "toolkit/CustomCollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace zorvane {

std::vector<CollectionViewLayoutAttributes> CustomCollectionViewFlowLayout::layoutAttributesForElements(Rect rect) const {
    auto attributes = FlowLayout::layoutAttributesForElements(rect);
    alignRows(attributes, rect);
    return attributes;
}

void CustomCollectionViewFlowLayout::alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect) const {
    double margin = sectionInset().left;
    double lowestBottom = -1.0; // kept exact; only the comparison is in whole points
    for (auto& a : attributes) {
        Rect& f = a.frame;
        // A top of 60.4 after a lowest bottom of 50 starts a new row (60 ≥ 50), while a top of 10
        // joins the row. The first item always starts one, against −1.
        if (std::trunc(f.origin.y) >= std::trunc(lowestBottom)) margin = sectionInset().left;
        f.origin.x = margin;
        margin += f.width() + minimumInteritemSpacing();
        lowestBottom = std::max(lowestBottom, f.maxY());
    }
}

} // namespace zorvane
