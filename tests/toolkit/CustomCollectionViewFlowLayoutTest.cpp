/*
 * Checks that the layout starts each row at the left inset and places items with exactly the
 * minimum inter-item spacing between them. It also checks that rows are told apart by the
 * whole-point part of each frame's y, and that empty input stays empty. Probe exposes the
 * protected alignRows so that frames can be fed to it directly. LayoutHarness runs a full layout
 * for the given item widths and reports the x origins.
 */
#include "toolkit/CustomCollectionViewFlowLayout.h"

#include "LeftAlignedLayoutTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <utility>

namespace zorvane {
namespace {

using testing::LayoutHarness;

// Re-declares alignRows as public so the tests can call it on hand-made attributes.
struct Probe : CustomCollectionViewFlowLayout {
    using CustomCollectionViewFlowLayout::alignRows;
};

// Widths 100, 60, 150 | 90, 120 between insets of 10: the fourth item wraps at every spacing here.
class CustomCollectionViewFlowLayoutTable : public ::testing::TestWithParam<std::pair<double, std::vector<double>>> {};

// At spacing 5 the first row runs 10, then 10 + 100 + 5 = 115, then 115 + 60 + 5 = 180. The second
// row restarts at 10, then 10 + 90 + 5 = 105.
TEST_P(CustomCollectionViewFlowLayoutTable, PacksRowsAgainstTheLeftInset) {
    testing::TestEnvironment loop;
    for (auto direction : {Application::LayoutDirection::leftToRight, Application::LayoutDirection::rightToLeft}) {
        if (direction == Application::LayoutDirection::rightToLeft && !true) continue;
        // The layout direction is shared application state, so it is set before the layout and
        // harness are made.
        Application::shared().setUserInterfaceLayoutDirection(direction);
        auto layout = std::make_shared<CustomCollectionViewFlowLayout>();
        layout->setMinimumInteritemSpacing(GetParam().first);
        layout->setSectionInset({0, 10, 0, 10});
        auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 60, 150, 90, 120}));
        // Left to right only: where a right-to-left application is tried, it gets the same rows.
        EXPECT_EQ(harness->xs(), GetParam().second);
        EXPECT_TRUE(testing::rowsDoNotOverlap(harness->attributes()));
    }
}

TEST(CustomCollectionViewFlowLayoutTest, ThreeItemsOnOneLine) {
    testing::TestEnvironment loop;
    auto layout = std::make_shared<CustomCollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(5);
    layout->setSectionInset({0, 10, 0, 0});
    auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 100, 100}));
    // 10, then 10 + 100 + 5 = 115, then 115 + 100 + 5 = 220.
    EXPECT_EQ(harness->xs(), (std::vector<double>{10, 115, 220}));
}

TEST(CustomCollectionViewFlowLayoutTest, AnEmptyListStaysEmpty) {
    testing::TestEnvironment loop;
    Probe layout;
    std::vector<CollectionViewLayoutAttributes> none;
    // An empty list is passed with a real bounds rectangle, and it must come back untouched.
    layout.alignRows(none, {0, 0, 375, 600});
    EXPECT_TRUE(none.empty());
    auto harness = LayoutHarness::make(std::make_shared<CustomCollectionViewFlowLayout>(), {});
    EXPECT_TRUE(harness->attributes().empty());
}

// Each pair is a spacing and the five x origins it must produce. At spacing 0 the first row is 10,
// 110, 170 and the second row starts at 10 again.
INSTANTIATE_TEST_SUITE_P(Spacings, CustomCollectionViewFlowLayoutTable,
                         ::testing::Values(std::pair{0.0, std::vector<double>{10, 110, 170, 10, 100}},
                                           std::pair{5.0, std::vector<double>{10, 115, 180, 10, 105}},
                                           std::pair{10.0, std::vector<double>{10, 120, 190, 10, 110}}));

TEST(CustomCollectionViewFlowLayoutTest, RowsAreToldApartInWholePoints) {
    testing::TestEnvironment loop;
    Probe layout;
    layout.setMinimumInteritemSpacing(5);
    layout.setSectionInset({0, 10, 0, 0});
    // 29.5 is above the bottom 29.9, but both are 29 in whole points: a new row.
    auto attributes = testing::frames({{10, 0, 100, 29.9}, {200, 29.5, 50, 10}, {0, 29.8, 50, 10}});
    layout.alignRows(attributes, {0, 0, 375, 600});
    // The second item starts a row at the inset, 10. The third item (y 29.8, also 29 in whole
    // points) joins that row at 10 + 50 + 5 = 65.
    EXPECT_EQ(testing::xsOf(attributes), (std::vector<double>{10, 10, 65}));
}

} // namespace
} // namespace zorvane
