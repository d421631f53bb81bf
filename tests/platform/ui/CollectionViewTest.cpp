/*
 * Tests the flow layout and collection view with a data source that hands out fixed item sizes and
 * records which items were asked for and displayed. framesOf reads every layout frame through an
 * oversized rectangle. The flow cases compare frames and content size for vertical, right-to-left
 * and horizontal scrolling, and the second test checks that only items meeting the bounds get
 * cells as the view scrolls.
 */
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane {
namespace {

// Acts as both data source and flow delegate. asked and displayed record item numbers in call
// order, and cellForItem dequeues the one registered identifier.
class Chips : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
  public:
    explicit Chips(std::vector<Size> sizes) : sizes(std::move(sizes)) {}
    int numberOfItems(CollectionView&, int) override { return static_cast<int>(sizes.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override {
        asked.push_back(path.item());
        return *view.dequeueReusableCell("TopicsCollectionViewCell", path);
    }
    Size sizeForItem(CollectionView&, const FlowLayout&, const IndexPath& path) override {
        return sizes[static_cast<std::size_t>(path.item())];
    }
    void willDisplay(CollectionView&, CollectionViewCell&, const IndexPath& path) override { displayed.push_back(path.item()); }

    std::vector<Size> sizes;
    std::vector<int> asked;
    std::vector<int> displayed;
};

std::vector<Rect> framesOf(const CollectionView& view) {
    std::vector<Rect> frames;
    // The 1e6 by 1e6 rectangle is large enough to take in every item of these cases.
    for (const auto& a : view.collectionViewLayout()->layoutAttributesForElements({0, 0, 1e6, 1e6}))
        frames.push_back(a.frame);
    return frames;
}

struct FlowCase {
    const char* name;
    FlowLayout::ScrollDirection direction;
    Application::LayoutDirection layoutDirection;
    std::vector<Size> sizes;
    std::vector<Rect> frames;
    Size contentSize;
};

// Worked example: the row width is 200 - 5 - 5 = 190. Chip 2 starts at 5 + 80 + 2 = 87 and ends at
// 187, which fits. Chip 3 would end at 187 + 2 + 60 = 249, past 195, so it wraps to y = 4 + 30 +
// 10 = 44. In right to left, x is measured from the right inset: 200 - 5 - 80 = 115, then 115 - 2
// - 100 = 13. Horizontally, each 90-point item fills the 100 - 4 - 6 = 90 column, so columns step
// by 200 + 10.
TEST(FlowLayoutTest, LinesWrapWithinInsetsAndSpacings) {
    using D = FlowLayout::ScrollDirection;
    using L = Application::LayoutDirection;
    // A 200 x 100 collection, insets (top 4, left 5, bottom 6, right 5), line spacing 10, interitem 2.
    const std::vector<FlowCase> cases{
        {"rows wrap when the next chip does not fit in 190 points", D::vertical, L::leftToRight,
         {{80, 30}, {100, 30}, {60, 20}, {190, 30}},
         {{5, 4, 80, 30}, {87, 4, 100, 30}, {5, 44, 60, 20}, {5, 74, 190, 30}},
         {200, 4 + 30 + 10 + 20 + 10 + 30 + 6}},
        {"right to left mirrors the rows", D::vertical, L::rightToLeft,
         {{80, 30}, {100, 30}, {60, 20}},
         {{115, 4, 80, 30}, {13, 4, 100, 30}, {135, 44, 60, 20}},
         {200, 4 + 30 + 10 + 20 + 6}},
        {"pages scroll sideways, one column each", D::horizontal, L::leftToRight,
         {{200, 90}, {200, 90}, {200, 90}},
         {{5, 4, 200, 90}, {215, 4, 200, 90}, {425, 4, 200, 90}},
         {5 + 3 * 200 + 2 * 10 + 5, 100}},
    };
    for (const auto& c : cases) {
        testing::TestEnvironment env;
        // The layout direction is set on the shared application after each case's environment is
        // created, and the right-to-left case depends on it.
        Application::shared().setUserInterfaceLayoutDirection(c.layoutDirection);
        auto layout = std::make_shared<FlowLayout>();
        layout->setScrollDirection(c.direction);
        layout->setSectionInset({4, 5, 6, 5});
        layout->setMinimumLineSpacing(10);
        layout->setMinimumInteritemSpacing(2);
        auto view = std::make_shared<CollectionView>(Rect{0, 0, 200, 100}, layout);
        auto chips = std::make_shared<Chips>(c.sizes);
        view->registerClass<CollectionViewCell>("TopicsCollectionViewCell");
        view->setDataSource(chips);
        view->setDelegate(chips);
        view->reloadData();
        EXPECT_EQ(framesOf(*view), c.frames) << c.name;
        EXPECT_EQ(view->collectionViewContentSize(), c.contentSize) << c.name;
        EXPECT_EQ(view->contentSize(), c.contentSize) << c.name;
    }
}

TEST(CollectionViewTest, OnlyVisibleItemsAreBuiltAndScrollingBringsTheRest) {
    testing::TestEnvironment env;
    auto layout = std::make_shared<FlowLayout>();
    layout->setScrollDirection(FlowLayout::ScrollDirection::horizontal);
    layout->setMinimumLineSpacing(10);
    layout->setMinimumInteritemSpacing(2);
    layout->setSectionInset({0, 5, 0, 5});
    auto view = std::make_shared<CollectionView>(Rect{0, 0, 100, 50}, layout);
    // Six 100 x 50 pages in a 100 x 50 view. With left inset 5 and line spacing 10, they sit at x
    // = 5, 115, 225, 335, 445 and 555.
    auto pages = std::make_shared<Chips>(std::vector<Size>(6, Size{100, 50})); // pager: item = frame size
    view->registerClass<CollectionViewCell>("TopicsCollectionViewCell");
    view->setDataSource(pages);
    view->setDelegate(pages);
    view->reloadData();
    // Items sit at x = 5, 115, 225, ...: only the first meets the bounds.
    EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<IndexPath>{{0, 0}}));
    EXPECT_EQ(pages->asked, (std::vector<int>{0}));
    // (120, 10) lies inside item 1, which spans 115 to 215. (110, 10) lies in the gap from 105 to
    // 115.
    EXPECT_EQ(view->indexPathForItem({120, 10}), IndexPath(1, 0));
    EXPECT_EQ(view->indexPathForItem({110, 10}), std::nullopt); // in the spacing

    pages->displayed.clear();
    view->scrollToItem({3, 0}, CollectionView::centeredHorizontally, false);
    // Centering item 3: its center is 335 + 50 = 385, and subtracting half the 100-point width
    // gives offset 335.
    EXPECT_EQ(view->contentOffset().x, 335);
    EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<IndexPath>{{3, 0}}));
    EXPECT_EQ(pages->displayed, (std::vector<int>{3}));
    EXPECT_EQ(view->counters().cellsCreated, 1); // the first page's cell came back for the fourth
    view->scrollToItem({5, 0}, CollectionView::centeredHorizontally, false);
    EXPECT_EQ(view->contentOffset().x, 555); // clamped to the end of the content
}

} // namespace
} // namespace zorvane
