#include "toolkit/LeftAlignedCollectionViewFlowLayout.h"

#include <algorithm>

namespace zorvane {

std::vector<CollectionViewLayoutAttributes>
LeftAlignedCollectionViewFlowLayout::layoutAttributesForElements(Rect rect) const {
    auto attributes = FlowLayout::layoutAttributesForElements(rect);
    alignRows(attributes, rect);
    return attributes;
}

void LeftAlignedCollectionViewFlowLayout::alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect) const {
    double margin = sectionInset().left;
    double lowestBottom = -1.0;
    for (auto& a : attributes) {
        Rect& f = a.frame;
        if (f.origin.y >= lowestBottom) margin = sectionInset().left;
        f.origin.x = margin;
        // A full item width plus the spacing: anything less makes neighbours overlap at small spacings.
        margin += f.width() + minimumInteritemSpacing();
        lowestBottom = std::max(lowestBottom, f.maxY());
    }
}

} // namespace zorvane
