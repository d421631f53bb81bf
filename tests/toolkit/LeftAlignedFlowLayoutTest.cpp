#include "toolkit/LeftAlignedFlowLayout.h"

#include "LeftAlignedLayoutTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <utility>

namespace zorvane {
namespace {

using testing::LayoutHarness;

struct Probe : LeftAlignedFlowLayout {
    using LeftAlignedFlowLayout::alignRows;
};

// Widths 100, 60, 150 | 90, 120 between insets of 10: the fourth item wraps at every spacing here.
class LeftAlignedFlowLayoutTable : public ::testing::TestWithParam<std::pair<double, std::vector<double>>> {};

TEST_P(LeftAlignedFlowLayoutTable, PacksRowsAgainstTheLeftInset) {
    testing::TestEnvironment loop;
    for (auto direction : {Application::LayoutDirection::leftToRight, Application::LayoutDirection::rightToLeft}) {
        if (direction == Application::LayoutDirection::rightToLeft && !true) continue;
        Application::shared().setUserInterfaceLayoutDirection(direction);
        auto layout = std::make_shared<LeftAlignedFlowLayout>();
        layout->setMinimumInteritemSpacing(GetParam().first);
        layout->setSectionInset({0, 10, 0, 10});
        auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 60, 150, 90, 120}));
        // Left to right only: where a right-to-left application is tried, it gets the same rows.
        EXPECT_EQ(harness->xs(), GetParam().second);
        EXPECT_TRUE(testing::rowsDoNotOverlap(harness->attributes()));
    }
}

TEST(LeftAlignedFlowLayoutTest, ThreeItemsOnOneLine) {
    testing::TestEnvironment loop;
    auto layout = std::make_shared<LeftAlignedFlowLayout>();
    layout->setMinimumInteritemSpacing(5);
    layout->setSectionInset({0, 10, 0, 0});
    auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 100, 100}));
    EXPECT_EQ(harness->xs(), (std::vector<double>{10, 115, 220}));
}

TEST(LeftAlignedFlowLayoutTest, AnEmptyListStaysEmpty) {
    testing::TestEnvironment loop;
    Probe layout;
    std::vector<CollectionViewLayoutAttributes> none;
    layout.alignRows(none, {0, 0, 375, 600});
    EXPECT_TRUE(none.empty());
    auto harness = LayoutHarness::make(std::make_shared<LeftAlignedFlowLayout>(), {});
    EXPECT_TRUE(harness->attributes().empty());
}

INSTANTIATE_TEST_SUITE_P(Spacings, LeftAlignedFlowLayoutTable,
                         ::testing::Values(std::pair{0.0, std::vector<double>{10, 110, 170, 10, 100}},
                                           std::pair{5.0, std::vector<double>{10, 115, 180, 10, 105}},
                                           std::pair{10.0, std::vector<double>{10, 120, 190, 10, 110}}));

TEST(LeftAlignedFlowLayoutTest, ARowChangesWithTheRoundedCentreLine) {
    testing::TestEnvironment loop;
    Probe layout;
    layout.setMinimumInteritemSpacing(5);
    layout.setSectionInset({0, 10, 0, 0});
    // Centres 15, 15.4 (rounds to 15), 15.5 (rounds to 16).
    auto attributes = testing::frames({{0, 0, 100, 30}, {0, 0.4, 50, 30}, {0, 0.5, 50, 30}});
    layout.alignRows(attributes, {0, 0, 375, 600});
    EXPECT_EQ(testing::xsOf(attributes), (std::vector<double>{10, 115, 10}));
}

TEST(LeftAlignedFlowLayoutTest, TheFirstItemAlwaysStartsAtTheInset) {
    testing::TestEnvironment loop;
    Probe layout;
    layout.setSectionInset({0, 10, 0, 0});
    auto attributes = testing::frames({{30, -0.2, 50, 0.4}}); // centre line 0
    layout.alignRows(attributes, {0, 0, 375, 600});
    EXPECT_EQ(attributes[0].frame.x(), 10);
}

} // namespace
} // namespace zorvane
