#include "toolkit/AlignedCollectionViewFlowLayout.h"

#include "platform/ui/Application.h"

#include <algorithm>

namespace zorvane {

std::vector<CollectionViewLayoutAttributes> AlignedCollectionViewFlowLayout::layoutAttributesForElements(Rect rect) const {
    auto attributes = FlowLayout::layoutAttributesForElements(rect);
    alignRows(attributes, rect);
    return attributes;
}

void AlignedCollectionViewFlowLayout::alignRows(std::vector<CollectionViewLayoutAttributes>& attributes, Rect rect) const {
    // Read on every pass, so a change of the application's direction shows at the next layout.
    bool leftToRight =
        Application::shared().userInterfaceLayoutDirection() == Application::LayoutDirection::leftToRight;
    double rowStart = leftToRight ? sectionInset().left : rect.maxX() - sectionInset().right;
    double margin = rowStart;
    double lowestBottom = -1.0;
    for (auto& a : attributes) {
        Rect& f = a.frame;
        if (f.origin.y >= lowestBottom) margin = rowStart;
        if (leftToRight) {
            f.origin.x = margin;
            margin += f.width() + minimumInteritemSpacing();
        } else {
            // The item's trailing (right) edge touches the margin.
            f.origin.x = margin - f.width();
            margin -= f.width() + minimumInteritemSpacing();
        }
        lowestBottom = std::max(lowestBottom, f.maxY());
    }
}

} // namespace zorvane
