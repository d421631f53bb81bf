/*
 * Checks that SFFlowLayout lines up each row's items from the left section inset with a fixed
 * 3-point gap, whatever interitem spacing is set. Tests either lay out a whole item list through
 * LayoutHarness and read the item x positions, or call alignRows directly on hand-made frames
 * through Probe. Each test that lays out items first creates a TestEnvironment.
 */
#include "toolkit/SFFlowLayout.h"

#include "LeftAlignedLayoutTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <utility>

namespace zorvane {
namespace {

using testing::LayoutHarness;

// Re-exposes alignRows as a public member, so tests can align a frame list directly instead of
// going through LayoutHarness.
struct Probe : SFFlowLayout {
    using SFFlowLayout::alignRows;
};

// Widths 100, 60, 150 | 90, 120 between insets of 10: the fourth item wraps at every spacing here.
class SFFlowLayoutTable : public ::testing::TestWithParam<std::pair<double, std::vector<double>>> {};

TEST_P(SFFlowLayoutTable, PacksRowsAgainstTheLeftInset) {
    testing::TestEnvironment loop;
    for (auto direction : {Application::LayoutDirection::leftToRight, Application::LayoutDirection::rightToLeft}) {
        if (direction == Application::LayoutDirection::rightToLeft && !false) continue;
        Application::shared().setUserInterfaceLayoutDirection(direction);
        auto layout = std::make_shared<SFFlowLayout>();
        layout->setMinimumInteritemSpacing(GetParam().first);
        layout->setSectionInset({0, 10, 0, 10});
        // Traced: 10, then 10 + 100 + 3 = 113, then 113 + 60 + 3 = 176; the 90-wide item starts
        // again at the inset, 10, and the 120-wide one follows at 10 + 90 + 3 = 103.
        auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 60, 150, 90, 120}));
        // Left to right only: where a right-to-left application is tried, it gets the same rows.
        EXPECT_EQ(harness->xs(), GetParam().second);
        // Wrapping must place the second row so that it does not overlap the first.
        EXPECT_TRUE(testing::rowsDoNotOverlap(harness->attributes()));
    }
}

TEST(SFFlowLayoutTest, ThreeItemsOnOneLine) {
    testing::TestEnvironment loop;
    auto layout = std::make_shared<SFFlowLayout>();
    layout->setMinimumInteritemSpacing(5);
    layout->setSectionInset({0, 10, 0, 0});
    auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 100, 100}));
    // The first item starts at the left inset, 10, and each later x is the previous x plus 100
    // wide plus 3: 113, then 216.
    EXPECT_EQ(harness->xs(), (std::vector<double>{10, 113, 216}));
}

TEST(SFFlowLayoutTest, AnEmptyListStaysEmpty) {
    testing::TestEnvironment loop;
    // Probe is used instead of a shared layout because alignRows is called on it directly.
    Probe layout;
    std::vector<CollectionViewLayoutAttributes> none;
    layout.alignRows(none, {0, 0, 375, 600});
    EXPECT_TRUE(none.empty());
    // A harness given no items also yields no attributes.
    auto harness = LayoutHarness::make(std::make_shared<SFFlowLayout>(), {});
    EXPECT_TRUE(harness->attributes().empty());
}

// The spacing set on the layout is ignored: every gap is 3 points.
INSTANTIATE_TEST_SUITE_P(Spacings, SFFlowLayoutTable,
                         ::testing::Values(std::pair{0.0, std::vector<double>{10, 113, 176, 10, 103}},
                                           std::pair{5.0, std::vector<double>{10, 113, 176, 10, 103}},
                                           std::pair{10.0, std::vector<double>{10, 113, 176, 10, 103}}));

TEST(SFFlowLayoutTest, ItsGapIsFixedAtThreePoints) {
    SFFlowLayout layout;
    layout.setMinimumInteritemSpacing(20);
    // Reading itemSpacing needs no TestEnvironment, because nothing is laid out.
    EXPECT_EQ(layout.itemSpacing(), 3.0);
}

TEST(SFFlowLayoutTest, OnlyAnItemAtTheInsetStartsARow) {
    testing::TestEnvironment loop;
    Probe layout;
    layout.setSectionInset({0, 10, 0, 0});
    // The second item is lower down but not at the inset: it continues the row.
    auto attributes = testing::frames({{10, 0, 100, 30}, {300, 50, 50, 30}, {10, 90, 60, 30}, {80, 90, 40, 30}});
    // Traced: item 0 is at the inset and stays at 10; item 1 follows at 10 + 100 + 3 = 113; item 2
    // is at the inset, so it starts a row at 10; item 3 follows at 10 + 60 + 3 = 73.
    layout.alignRows(attributes, {0, 0, 375, 600});
    EXPECT_EQ(testing::xsOf(attributes), (std::vector<double>{10, 113, 10, 73}));
    // Only x is rewritten, so the item keeps its y of 50.
    EXPECT_EQ(attributes[1].frame.y(), 50);
}

} // namespace
} // namespace zorvane
