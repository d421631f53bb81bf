/*
 * Takes the flow layout's attributes for a rect and rewrites only each frame's x, leaving y, size
 * and order as the base made them.
 */
#include "toolkit/UICollectionViewLeftAlignedLayout.h"

namespace zorvane {

std::vector<CollectionViewLayoutAttributes> UICollectionViewLeftAlignedLayout::layoutAttributesForElements(Rect rect) const {
    auto attributes = FlowLayout::layoutAttributesForElements(rect);
    alignRows(attributes, rect);
    return attributes;
}

void UICollectionViewLeftAlignedLayout::alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect) const {
    const Rect* previous = nullptr;
    for (auto& a : attributes) {
        Rect& f = a.frame;
        // Example: with left inset 8 and spacing 4, a 50-wide item at x 8 puts the next item on
        // its row at 62.
        if (!previous || f.origin.y != previous->origin.y)
            f.origin.x = sectionInset().left;
        else
            f.origin.x = previous->maxX() + minimumInteritemSpacing();
        previous = &f;
    }
}

} // namespace zorvane
