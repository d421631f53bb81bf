#include "toolkit/LeftAlignedCollectionViewFlowLayout.h"

#include "LeftAlignedLayoutTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <utility>

namespace zorvane {
namespace {

using testing::LayoutHarness;

struct Probe : LeftAlignedCollectionViewFlowLayout {
    using LeftAlignedCollectionViewFlowLayout::alignRows;
};

// Widths 100, 60, 150 | 90, 120 between insets of 10: the fourth item wraps at every spacing here.
class LeftAlignedCollectionViewFlowLayoutTable : public ::testing::TestWithParam<std::pair<double, std::vector<double>>> {};

TEST_P(LeftAlignedCollectionViewFlowLayoutTable, PacksRowsAgainstTheLeftInset) {
    testing::TestEnvironment loop;
    for (auto direction : {Application::LayoutDirection::leftToRight, Application::LayoutDirection::rightToLeft}) {
        if (direction == Application::LayoutDirection::rightToLeft && !true) continue;
        Application::shared().setUserInterfaceLayoutDirection(direction);
        auto layout = std::make_shared<LeftAlignedCollectionViewFlowLayout>();
        layout->setMinimumInteritemSpacing(GetParam().first);
        layout->setSectionInset({0, 10, 0, 10});
        auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 60, 150, 90, 120}));
        // Left to right only: where a right-to-left application is tried, it gets the same rows.
        EXPECT_EQ(harness->xs(), GetParam().second);
        EXPECT_TRUE(testing::rowsDoNotOverlap(harness->attributes()));
    }
}

TEST(LeftAlignedCollectionViewFlowLayoutTest, ThreeItemsOnOneLine) {
    testing::TestEnvironment loop;
    auto layout = std::make_shared<LeftAlignedCollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(5);
    layout->setSectionInset({0, 10, 0, 0});
    auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 100, 100}));
    EXPECT_EQ(harness->xs(), (std::vector<double>{10, 115, 220}));
}

TEST(LeftAlignedCollectionViewFlowLayoutTest, AnEmptyListStaysEmpty) {
    testing::TestEnvironment loop;
    Probe layout;
    std::vector<CollectionViewLayoutAttributes> none;
    layout.alignRows(none, {0, 0, 375, 600});
    EXPECT_TRUE(none.empty());
    auto harness = LayoutHarness::make(std::make_shared<LeftAlignedCollectionViewFlowLayout>(), {});
    EXPECT_TRUE(harness->attributes().empty());
}

INSTANTIATE_TEST_SUITE_P(Spacings, LeftAlignedCollectionViewFlowLayoutTable,
                         ::testing::Values(std::pair{0.0, std::vector<double>{10, 110, 170, 10, 100}},
                                           std::pair{5.0, std::vector<double>{10, 115, 180, 10, 105}},
                                           std::pair{10.0, std::vector<double>{10, 120, 190, 10, 110}}));

TEST(LeftAlignedCollectionViewFlowLayoutTest, SmallSpacingsNeverOverlapNeighbours) {
    testing::TestEnvironment loop;
    for (double spacing : {0.0, 2.0, 9.5}) {
        Probe layout;
        layout.setMinimumInteritemSpacing(spacing);
        auto attributes = testing::frames({{0, 0, 40, 30}, {0, 0, 40, 30}, {0, 0, 40, 30}});
        layout.alignRows(attributes, {0, 0, 375, 600});
        EXPECT_EQ(testing::xsOf(attributes), (std::vector<double>{0, 40 + spacing, 80 + 2 * spacing}));
        EXPECT_TRUE(testing::rowsDoNotOverlap(attributes));
    }
}

TEST(LeftAlignedCollectionViewFlowLayoutTest, AnItemWhoseTopMeetsTheLowestBottomStartsARow) {
    testing::TestEnvironment loop;
    Probe layout;
    layout.setSectionInset({0, 10, 0, 0});
    auto attributes = testing::frames({{10, 0, 100, 30}, {120, 30, 100, 30}});
    layout.alignRows(attributes, {0, 0, 375, 600});
    EXPECT_EQ(testing::xsOf(attributes), (std::vector<double>{10, 10}));
}

} // namespace
} // namespace zorvane
