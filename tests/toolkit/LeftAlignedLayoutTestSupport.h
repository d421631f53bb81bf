#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/FlowLayout.h"

#include <memory>
#include <vector>

namespace zorvane::testing {

// Items of given widths (30 points high unless told) in one section of a collection 375 × 600 points wide,
// laid out by `layout`; `xs()` reads back what the layout hands the collection for its bounds.
class LayoutHarness : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
  public:
    static std::shared_ptr<LayoutHarness> make(std::shared_ptr<FlowLayout> layout, std::vector<Size> sizes,
                                               Rect bounds = {0, 0, 375, 600}) {
        auto harness = std::make_shared<LayoutHarness>();
        harness->sizes = std::move(sizes);
        harness->collection = std::make_shared<CollectionView>(bounds, std::move(layout));
        harness->collection->registerClass<CollectionViewCell>("cell");
        harness->collection->setDataSource(harness);
        harness->collection->setDelegate(harness);
        harness->collection->reloadData();
        return harness;
    }
    static std::vector<Size> widths(std::initializer_list<double> list, double height = 30) {
        std::vector<Size> out;
        for (double w : list)
            out.push_back({w, height});
        return out;
    }

    std::vector<CollectionViewLayoutAttributes> attributes() const {
        return collection->collectionViewLayout()->layoutAttributesForElements(collection->bounds());
    }
    std::vector<double> xs() const {
        std::vector<double> out;
        for (const auto& a : attributes())
            out.push_back(a.frame.x());
        return out;
    }

    int numberOfItems(CollectionView&, int) override { return static_cast<int>(sizes.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override {
        return *view.dequeueReusableCell("cell", path);
    }
    Size sizeForItem(CollectionView&, const FlowLayout&, const IndexPath& path) override {
        return sizes[static_cast<std::size_t>(path.item())];
    }

    std::vector<Size> sizes;
    std::shared_ptr<CollectionView> collection;
};

// Neighbours in one row never overlap: each starts at or after the previous one's right edge.
inline bool rowsDoNotOverlap(const std::vector<CollectionViewLayoutAttributes>& attributes) {
    for (std::size_t i = 1; i < attributes.size(); ++i) {
        const Rect& a = attributes[i - 1].frame;
        const Rect& b = attributes[i].frame;
        if (a.y() == b.y() && a.intersects(b)) return false;
    }
    return true;
}

inline std::vector<CollectionViewLayoutAttributes> frames(std::initializer_list<Rect> rects) {
    std::vector<CollectionViewLayoutAttributes> out;
    int item = 0;
    for (const Rect& r : rects)
        out.push_back({IndexPath(item++, 0), r});
    return out;
}

inline std::vector<double> xsOf(const std::vector<CollectionViewLayoutAttributes>& attributes) {
    std::vector<double> out;
    for (const auto& a : attributes)
        out.push_back(a.frame.x());
    return out;
}

} // namespace zorvane::testing
