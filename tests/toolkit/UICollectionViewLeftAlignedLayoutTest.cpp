/*
 * Tests the left-aligned layout on items of given widths through the layout harness, reading the x
 * of each item. A parameter table runs one row set at three interitem spacings. The Probe subclass
 * lets alignRows run directly on hand-built frames, to check the empty case and how a row is told
 * apart by its top.
 */
#include "toolkit/UICollectionViewLeftAlignedLayout.h"

#include "LeftAlignedLayoutTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <utility>

namespace zorvane {
namespace {

using testing::LayoutHarness;

// Probe only makes alignRows public so that tests can run it on attributes built by hand.
struct Probe : UICollectionViewLeftAlignedLayout {
    using UICollectionViewLeftAlignedLayout::alignRows;
};

// Widths 100, 60, 150 | 90, 120 between insets of 10: the fourth item wraps at every spacing here.
class UICollectionViewLeftAlignedLayoutTable : public ::testing::TestWithParam<std::pair<double, std::vector<double>>> {};

TEST_P(UICollectionViewLeftAlignedLayoutTable, PacksRowsAgainstTheLeftInset) {
    testing::TestEnvironment loop;
    for (auto direction : {Application::LayoutDirection::leftToRight, Application::LayoutDirection::rightToLeft}) {
        if (direction == Application::LayoutDirection::rightToLeft && !true) continue;
        Application::shared().setUserInterfaceLayoutDirection(direction);
        auto layout = std::make_shared<UICollectionViewLeftAlignedLayout>();
        // Worked at spacing 5: the items sit at 10, then 10 + 100 + 5 = 115 and 115 + 60 + 5 =
        // 180. The fourth wraps to the inset at 10, and the fifth follows at 10 + 90 + 5 = 105.
        layout->setMinimumInteritemSpacing(GetParam().first);
        layout->setSectionInset({0, 10, 0, 10});
        auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 60, 150, 90, 120}));
        // Left to right only: where a right-to-left application is tried, it gets the same rows.
        EXPECT_EQ(harness->xs(), GetParam().second);
        EXPECT_TRUE(testing::rowsDoNotOverlap(harness->attributes()));
    }
}

TEST(UICollectionViewLeftAlignedLayoutTest, ThreeItemsOnOneLine) {
    testing::TestEnvironment loop;
    auto layout = std::make_shared<UICollectionViewLeftAlignedLayout>();
    layout->setMinimumInteritemSpacing(5);
    layout->setSectionInset({0, 10, 0, 0});
    auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 100, 100}));
    // Each x is the previous x plus the width of 100 and the spacing of 5.
    EXPECT_EQ(harness->xs(), (std::vector<double>{10, 115, 220}));
}

TEST(UICollectionViewLeftAlignedLayoutTest, AnEmptyListStaysEmpty) {
    testing::TestEnvironment loop;
    Probe layout;
    std::vector<CollectionViewLayoutAttributes> none;
    // An empty list must pass through alignRows untouched, and a harness with no items must give
    // no attributes.
    layout.alignRows(none, {0, 0, 375, 600});
    EXPECT_TRUE(none.empty());
    auto harness = LayoutHarness::make(std::make_shared<UICollectionViewLeftAlignedLayout>(), {});
    EXPECT_TRUE(harness->attributes().empty());
}

INSTANTIATE_TEST_SUITE_P(Spacings, UICollectionViewLeftAlignedLayoutTable,
                         ::testing::Values(std::pair{0.0, std::vector<double>{10, 110, 170, 10, 100}},
                                           std::pair{5.0, std::vector<double>{10, 115, 180, 10, 105}},
                                           std::pair{10.0, std::vector<double>{10, 120, 190, 10, 110}}));

TEST(UICollectionViewLeftAlignedLayoutTest, AnyDifferenceInTopStartsARow) {
    testing::TestEnvironment loop;
    Probe layout;
    layout.setMinimumInteritemSpacing(5);
    layout.setSectionInset({0, 10, 0, 0});
    // The third frame would fit at 220 on the first row, but its top of 0.25 differs from 0, so it
    // starts a new row at the inset.
    auto attributes = testing::frames({{10, 0, 100, 30}, {115, 0, 100, 30}, {220, 0.25, 100, 29.5}});
    layout.alignRows(attributes, {0, 0, 375, 600});
    EXPECT_EQ(testing::xsOf(attributes), (std::vector<double>{10, 115, 10}));
}

} // namespace
} // namespace zorvane
