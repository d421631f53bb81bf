/*
 * Checks that DefaultPageControl1 draws its page markers as bars 4 points high. Each bar is 8
 * wide, or 16 for the current page, with 5 points between bars, and the whole group is centred in
 * the control with a corner radius of 2. The bars must keep their frames through layoutIfNeeded
 * and be restored by updateDots. intrinsicContentSize adds up the bar widths and gaps.
 */
#include "toolkit/DefaultPageControl1.h"

#include "platform/ui/Layer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvane {
namespace {

// The page count is set before the current page, and every control here is 200 × 26.
std::shared_ptr<DefaultPageControl1> control(int pages, int current) {
    auto page = std::make_shared<DefaultPageControl1>(Rect{0, 0, 200, 26});
    page->setNumberOfPages(pages);
    page->setCurrentPage(current);
    return page;
}

// The subview order is the page order, so index i is the bar for page i.
std::vector<Rect> frames(const View& view) {
    std::vector<Rect> out;
    for (const auto& dot : view.subviews())
        out.push_back(dot->frame());
    return out;
}

TEST(DefaultPageControl1Test, ThreeBarsWithTheSecondCurrent) {
    testing::TestEnvironment loop;
    auto page = control(3, 1);
    // 8 + 5 + 16 + 5 + 8 = 42 points, centred in 200 × 26.
    const std::vector<Rect> expected{{79, 11, 8, 4}, {92, 11, 16, 4}, {113, 11, 8, 4}};
    EXPECT_EQ(frames(*page), expected);
    for (const auto& dot : page->subviews())
        EXPECT_EQ(dot->layer().cornerRadius(), 2);
    page->layoutIfNeeded(); // the control's own layout keeps the bars
    EXPECT_EQ(frames(*page), expected);
}

TEST(DefaultPageControl1Test, TheWideBarFollowsTheCurrentPage) {
    testing::TestEnvironment loop;
    auto page = control(3, 1);
    page->setCurrentPage(0);
    // Moving the wide bar shifts the later bars. With page 0 current, the second bar starts at 79
    // + 16 + 5 = 100.
    EXPECT_EQ(frames(*page), (std::vector<Rect>{{79, 11, 16, 4}, {100, 11, 8, 4}, {113, 11, 8, 4}}));
    page->setCurrentPage(2);
    EXPECT_EQ(frames(*page), (std::vector<Rect>{{79, 11, 8, 4}, {92, 11, 8, 4}, {105, 11, 16, 4}}));
}

class DefaultPageControl1Bars : public ::testing::TestWithParam<int> {};

TEST_P(DefaultPageControl1Bars, AreCentredAndApart) {
    testing::TestEnvironment loop;
    const int n = GetParam();
    for (int current = 0; current < n; ++current) {
        auto page = control(n, current);
        page->layoutIfNeeded();
        auto bars = frames(*page);
        ASSERT_EQ(static_cast<int>(bars.size()), n);
        // The first minX plus the last maxX equals 200 only when the group is centred on x = 100.
        EXPECT_DOUBLE_EQ(bars.front().minX() + bars.back().maxX(), 200);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(bars[static_cast<std::size_t>(i)].width(), i == current ? 16 : 8);
            if (i > 0) {
                EXPECT_DOUBLE_EQ(bars[static_cast<std::size_t>(i)].minX() - bars[static_cast<std::size_t>(i - 1)].maxX(), 5);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PageCounts, DefaultPageControl1Bars, ::testing::Values(1, 2, 4, 6));

TEST(DefaultPageControl1Test, TheOwnerCanRedrawAndSizesFollowThePages) {
    testing::TestEnvironment loop;
    auto page = control(4, 0);
    // Distorts one bar so that updateDots has something to restore.
    page->subviews()[1]->setFrame({0, 0, 1, 1});
    page->updateDots();
    EXPECT_EQ(page->subviews()[1]->frame().size, (Size{8, 4}));
    // 4 pages give 16 + 3 × (8 + 5) = 55, and 0 pages give a zero size.
    EXPECT_EQ(page->intrinsicContentSize().width, 16 + 3 * 13);
    EXPECT_EQ(control(0, 0)->intrinsicContentSize(), (Size{0, 0}));
}

} // namespace
} // namespace zorvane
