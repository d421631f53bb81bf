/*
 * Builds the flow layout once per prepare and answers queries from the cached attributes. prepare
 * works in (cross, main) coordinates, section by section. It places each item at the running cross
 * offset and starts a new line when the next item would overflow. When a line closes, its items
 * are centred on its deepest item. It then sets the content size and mirrors x for right-to-left.
 */
#include "platform/ui/FlowLayout.h"

#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"

#include <algorithm>

namespace zorvane {

// These are defaults for a flow delegate that overrides only some answers. Each one returns the
// layout's own setting and ignores the section or index.
Size CollectionViewDelegateFlowLayout::sizeForItem(CollectionView&, const FlowLayout& layout, const IndexPath&) {
    return layout.itemSize();
}
double CollectionViewDelegateFlowLayout::minimumLineSpacing(CollectionView&, const FlowLayout& layout, int) {
    return layout.minimumLineSpacing();
}
double CollectionViewDelegateFlowLayout::minimumInteritemSpacing(CollectionView&, const FlowLayout& layout, int) {
    return layout.minimumInteritemSpacing();
}
EdgeInsets CollectionViewDelegateFlowLayout::insetForSection(CollectionView&, const FlowLayout& layout, int) {
    return layout.sectionInset();
}

FlowLayout::FlowLayout() {
    registerProperty<ScrollDirection>("scrollDirection", [this] { return scrollDirection(); },
                                      [this](ScrollDirection v) { setScrollDirection(v); });
    registerProperty<Size>("itemSize", [this] { return itemSize(); }, [this](Size v) { setItemSize(v); });
    registerProperty<double>("minimumLineSpacing", [this] { return minimumLineSpacing(); },
                             [this](double v) { setMinimumLineSpacing(v); });
    registerProperty<double>("minimumInteritemSpacing", [this] { return minimumInteritemSpacing(); },
                             [this](double v) { setMinimumInteritemSpacing(v); });
    registerProperty<EdgeInsets>("sectionInset", [this] { return sectionInset(); },
                                 [this](EdgeInsets v) { setSectionInset(v); });
}

void FlowLayout::prepare() {
    attributes_.clear();
    contentSize_ = {};
    auto collection = collectionView();
    if (!collection) return;
    // The delegate is consulted only when it derives from the flow delegate interface. Otherwise
    // the layout's stored values apply to every section.
    auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(collection->delegate());
    bool vertical = scrollDirection_ == ScrollDirection::vertical;
    Size bounds = collection->bounds().size;
    // Work in (cross, main) coordinates: across the lines and along the scroll axis.
    double crossExtent = vertical ? bounds.width : bounds.height;
    double main = 0;
    for (int section = 0; section < collection->numberOfSections(); ++section) {
        EdgeInsets inset = flow ? flow->insetForSection(*collection, *this, section) : sectionInset_;
        double lineSpacing = flow ? flow->minimumLineSpacing(*collection, *this, section) : lineSpacing_;
        double interitem = flow ? flow->minimumInteritemSpacing(*collection, *this, section) : interitemSpacing_;
        double crossStart = vertical ? inset.left : inset.top;
        double crossAvailable = crossExtent - (vertical ? inset.horizontal() : inset.vertical());
        main += vertical ? inset.top : inset.left;

        std::size_t lineStart = attributes_.size();
        double lineCross = 0, lineDepth = 0;
        bool any = false;
        // Places each item of the current line at main plus half the gap between the line's depth
        // and its own, then advances main by the line depth. For example, a 30-deep item in a
        // 50-deep line starts 10 into the line.
        auto finishLine = [&] {
            for (std::size_t i = lineStart; i < attributes_.size(); ++i) {
                Rect& f = attributes_[i].frame;
                double depth = vertical ? f.height() : f.width();
                (vertical ? f.origin.y : f.origin.x) = main + (lineDepth - depth) / 2;
            }
            main += lineDepth;
        };
        int count = collection->numberOfItems(section);
        for (int item = 0; item < count; ++item) {
            IndexPath path(item, section);
            Size size = flow ? flow->sizeForItem(*collection, *this, path) : itemSize_;
            double cross = vertical ? size.width : size.height, depth = vertical ? size.height : size.width;
            // The first item of a line is always placed, even when it is wider than the room. 1e-9
            // absorbs rounding so that an exact fit stays on the line. For example, with room 320,
            // items 100 wide and spacing 10, three items fit (320) and the fourth starts a new
            // line.
            if (attributes_.size() > lineStart && lineCross + interitem + cross > crossAvailable + 1e-9) {
                finishLine();
                main += lineSpacing;
                lineStart = attributes_.size();
                lineCross = lineDepth = 0;
            }
            double at = attributes_.size() > lineStart ? lineCross + interitem : 0;
            lineCross = at + cross;
            lineDepth = std::max(lineDepth, depth);
            Rect frame = vertical ? Rect{crossStart + at, 0, size.width, size.height}
                                  : Rect{0, crossStart + at, size.width, size.height};
            attributes_.push_back({path, frame});
            any = true;
        }
        // An empty section adds only its insets and no line depth.
        if (any) finishLine();
        main += vertical ? inset.bottom : inset.right;
    }
    contentSize_ = vertical ? Size{bounds.width, main} : Size{main, bounds.height};
    // Mirroring uses the content width. For example, with vertical scrolling and 320-wide bounds,
    // an item at x 10 that is 50 wide moves to x 260.
    if (Application::shared().userInterfaceLayoutDirection() == Application::LayoutDirection::rightToLeft)
        for (auto& a : attributes_)
            a.frame.origin.x = contentSize_.width - a.frame.maxX();
}

std::vector<CollectionViewLayoutAttributes> FlowLayout::layoutAttributesForElements(Rect rect) const {
    std::vector<CollectionViewLayoutAttributes> found;
    for (const auto& a : attributes_)
        if (a.frame.intersects(rect)) found.push_back(a);
    return found;
}

std::optional<CollectionViewLayoutAttributes> FlowLayout::layoutAttributesForItem(const IndexPath& indexPath) const {
    for (const auto& a : attributes_)
        if (a.indexPath == indexPath) return a;
    return std::nullopt;
}

} // namespace zorvane
