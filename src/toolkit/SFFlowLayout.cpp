#include "toolkit/SFFlowLayout.h"

namespace zorvane {

std::vector<CollectionViewLayoutAttributes> SFFlowLayout::layoutAttributesForElements(Rect rect) const {
    auto attributes = FlowLayout::layoutAttributesForElements(rect);
    alignRows(attributes, rect);
    return attributes;
}

void SFFlowLayout::alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect) const {
    double left = sectionInset().left;
    double margin = left;
    for (auto& a : attributes) {
        Rect& f = a.frame;
        // The base starts every row exactly at the inset; that is how a row is recognised here.
        if (f.origin.x == left)
            margin = left;
        else
            f.origin.x = margin;
        margin += f.width() + itemSpacing_;
    }
}

} // namespace zorvane
