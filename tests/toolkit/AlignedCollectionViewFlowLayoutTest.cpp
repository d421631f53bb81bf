/*
 * Checks that AlignedCollectionViewFlowLayout moves each row's items to pack from the leading
 * edge. That edge is the left one left-to-right and the right one right-to-left. The items start
 * at the section inset and are separated by the minimum interitem spacing, while their y and size
 * stay put. A parameter table runs the whole layout through LayoutHarness, and Probe calls
 * alignRows directly on hand-made frames.
 */
#include "toolkit/AlignedCollectionViewFlowLayout.h"

#include "LeftAlignedLayoutTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

using testing::LayoutHarness;
using Direction = Application::LayoutDirection;

// Exposes the protected alignRows so that tests can hand it frames of their choosing.
struct Probe : AlignedCollectionViewFlowLayout {
    using AlignedCollectionViewFlowLayout::alignRows;
};

struct Case {
    Direction direction;
    double spacing;
    EdgeInsets inset;
    // The expected x of each of the five items, in item order.
    std::vector<double> xs;
};

// Widths 100, 60, 150 | 90, 120: the fourth item wraps at every spacing here.
class AlignedCollectionViewFlowLayoutTable : public ::testing::TestWithParam<Case> {};

TEST_P(AlignedCollectionViewFlowLayoutTable, PacksEachRowAgainstItsLeadingEdge) {
    testing::TestEnvironment loop;
    const Case& c = GetParam();
    Application::shared().setUserInterfaceLayoutDirection(c.direction);
    auto layout = std::make_shared<AlignedCollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(c.spacing);
    layout->setSectionInset(c.inset);
    auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 60, 150, 90, 120}));
    EXPECT_EQ(harness->xs(), c.xs);
    // Packing must never push one item onto another within a row.
    EXPECT_TRUE(testing::rowsDoNotOverlap(harness->attributes()));
    auto ys = harness->attributes();
    // Items 0 and 2 share the first row, and item 3 opens a lower one.
    EXPECT_EQ(ys[0].frame.y(), ys[2].frame.y());
    EXPECT_LT(ys[2].frame.y(), ys[3].frame.y());
}

// Left-to-right with spacing 5 and left inset 10, the x values are 10, then 10+100+5 = 115, then
// 115+60+5 = 180, and the next row starts again at 10, then 105. Right-to-left with spacing 0 and
// right inset 10, the first item ends at 365, so x is 265; the next x values are 265−60 = 205 and
// 205−150 = 55. The second row starts at 365−90 = 275.
INSTANTIATE_TEST_SUITE_P(
    LeftToRightAndRightToLeft, AlignedCollectionViewFlowLayoutTable,
    ::testing::Values(Case{Direction::leftToRight, 0, {0, 10, 0, 10}, {10, 110, 170, 10, 100}},
                      Case{Direction::leftToRight, 5, {0, 10, 0, 10}, {10, 115, 180, 10, 105}},
                      Case{Direction::leftToRight, 10, {0, 10, 0, 10}, {10, 120, 190, 10, 110}},
                      Case{Direction::leftToRight, 5, {0, 20, 0, 30}, {20, 125, 190, 20, 115}},
                      Case{Direction::rightToLeft, 0, {0, 10, 0, 10}, {265, 205, 55, 275, 155}},
                      Case{Direction::rightToLeft, 5, {0, 10, 0, 10}, {265, 200, 45, 275, 150}},
                      Case{Direction::rightToLeft, 10, {0, 10, 0, 10}, {265, 195, 35, 275, 145}},
                      Case{Direction::rightToLeft, 5, {0, 20, 0, 30}, {245, 180, 25, 255, 130}}));

TEST(AlignedCollectionViewFlowLayoutTest, ThreeItemsOnOneLine) {
    testing::TestEnvironment loop;
    auto layout = std::make_shared<AlignedCollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(5);
    layout->setSectionInset({0, 10, 0, 0});
    auto harness = LayoutHarness::make(layout, LayoutHarness::widths({100, 100, 100}));
    // Three 100-point items fit on one row: 10, 10+100+5 = 115, 115+100+5 = 220.
    EXPECT_EQ(harness->xs(), (std::vector<double>{10, 115, 220}));
}

TEST(AlignedCollectionViewFlowLayoutTest, RightToLeftRowsEndAtTheRectanglesRightEdgeLessTheInset) {
    testing::TestEnvironment loop;
    Application::shared().setUserInterfaceLayoutDirection(Direction::rightToLeft);
    Probe layout;
    layout.setMinimumInteritemSpacing(8);
    layout.setSectionInset({0, 0, 0, 10});
    auto attributes = testing::frames({{0, 0, 50, 30}, {0, 0, 40, 30}, {0, 40, 70, 30}});
    // The right edge less the inset is 375−10 = 365. The third item's top (40) is below the first
    // row's bottom (30), so it opens a row of its own.
    layout.alignRows(attributes, {0, 0, 375, 600});
    EXPECT_EQ(attributes[0].frame.maxX(), 365);
    EXPECT_EQ(attributes[1].frame.maxX(), 365 - 50 - 8);
    EXPECT_EQ(attributes[2].frame.maxX(), 365);
}

TEST(AlignedCollectionViewFlowLayoutTest, AnItemWhoseTopMeetsTheLowestBottomStartsARow) {
    testing::TestEnvironment loop;
    Probe layout;
    layout.setMinimumInteritemSpacing(5);
    layout.setSectionInset({0, 10, 0, 0});
    // Item 1's top (30) equals the first row's bottom (30), so it opens a new row at the inset, x
    // 10. Item 2 then follows it at 10+100+5 = 115.
    auto attributes = testing::frames({{10, 0, 100, 30}, {115, 30, 100, 30}, {0, 29.5, 50, 10}});
    layout.alignRows(attributes, {0, 0, 375, 600});
    // The third item's top (29.5) is above the lowest bottom (60): it continues the second row.
    EXPECT_EQ(testing::xsOf(attributes), (std::vector<double>{10, 10, 115}));
    EXPECT_EQ(attributes[1].frame.y(), 30); // only x moves
    EXPECT_EQ(attributes[2].frame.size, (Size{50, 10}));
}

TEST(AlignedCollectionViewFlowLayoutTest, NothingInTheRectangleGivesNothing) {
    testing::TestEnvironment loop;
    // With no items, the layout has no attributes to align.
    auto harness = LayoutHarness::make(std::make_shared<AlignedCollectionViewFlowLayout>(), {});
    EXPECT_TRUE(harness->attributes().empty());
}

} // namespace
} // namespace zorvane
