/*
 * Checks that DefaultPageControl shows one 7 × 7 dot per page, placed by constraints 16 points
 * apart, centred on the control's middle and at y = 13. The current page's dot carries a 3× scale
 * transform. Setting the current page, sending any action or changing the page count redraws the
 * dots. The class can also be made by name through the class registry.
 */
#include "toolkit/DefaultPageControl.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "support/TestEnvironment.h"
#include "toolkit/ToolkitClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvane {
namespace {

// The current dot's transform: 7 scaled by 3 gives 21 points.
const auto enlarged = AffineTransform::scale(3, 3);

// The control is laid out once so that the dot constraints are resolved before any frame is read.
std::shared_ptr<DefaultPageControl> control(int pages) {
    auto page = std::make_shared<DefaultPageControl>(Rect{0, 0, 200, 26});
    page->setNumberOfPages(pages);
    page->layoutIfNeeded();
    return page;
}

class DefaultPageControlDots : public ::testing::TestWithParam<int> {};

TEST_P(DefaultPageControlDots, AreCentredOnTheControlAndNeverOverlap) {
    testing::TestEnvironment loop;
    const int n = GetParam();
    for (int current = 0; current < n; ++current) {
        auto page = control(n);
        page->setCurrentPage(current);
        page->layoutIfNeeded();
        const auto& dots = page->subviews();
        ASSERT_EQ(static_cast<int>(dots.size()), n);
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const auto& dot = dots[static_cast<std::size_t>(i)];
            EXPECT_EQ(dot->bounds().size, (Size{7, 7}));
            // For n = 3 the centres are 84, 100 and 116; for n = 4 they are 76, 92, 108 and 124.
            // An enlarged dot (half-width 10.5) next to a plain one (3.5) needs 14 points, which
            // fits within the 16-point step.
            EXPECT_DOUBLE_EQ(dot->center().x, 100 + 16 * (i - (n - 1) / 2.0)) << "dot " << i << " of " << n;
            EXPECT_DOUBLE_EQ(dot->center().y, 13);
            EXPECT_EQ(dot->transform(), i == current ? enlarged : AffineTransform::identity());
            if (i > 0) {
                EXPECT_FALSE(dots[static_cast<std::size_t>(i - 1)]->frame().intersects(dot->frame()));
            }
            sum += dot->center().x;
        }
        EXPECT_DOUBLE_EQ(sum / n, 100);
        // 10.5 is half of 21, and 2.5 is 13 - 10.5.
        EXPECT_EQ(dots[static_cast<std::size_t>(current)]->frame(), (Rect{dots[static_cast<std::size_t>(current)]->center().x - 10.5, 2.5, 21, 21}));
    }
}

INSTANTIATE_TEST_SUITE_P(PageCounts, DefaultPageControlDots, ::testing::Values(1, 2, 3, 4, 5, 8));

TEST(DefaultPageControlTest, WritingTheCurrentPageEnlargesOnlyItsDotEvenTwice) {
    testing::TestEnvironment loop;
    auto page = control(5);
    for (int round = 0; round < 2; ++round) {
        page->setCurrentPage(2);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(page->subviews()[i]->transform(), i == 2 ? enlarged : AffineTransform::identity());
        // This stray enlargement must be cleared by the next setCurrentPage in the following
        // round.
        page->subviews()[0]->setTransform(enlarged); // undone by the next write
    }
}

TEST(DefaultPageControlTest, EverySentActionIsFollowedByARedraw) {
    testing::TestEnvironment loop;
    auto page = control(4);
    int seen = -1;
    // The handler reads currentPage while handling valueChanged, so the new page is already stored
    // when the action is sent.
    page->addHandler([&](Control& sender) { seen = static_cast<PageControl&>(sender).currentPage(); },
                     Control::valueChanged);
    page->userSelectsPage(3);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(page->subviews()[3]->transform(), enlarged);

    page->subviews()[3]->setTransform(AffineTransform::identity());
    // Any selector and a null target still trigger the redraw.
    page->sendAction("anything", nullptr);
    EXPECT_EQ(page->subviews()[3]->transform(), enlarged);
}

TEST(DefaultPageControlTest, NewPageCountsReplaceTheEarlierConstraints) {
    testing::TestEnvironment loop;
    auto page = control(5);
    page->setNumberOfPages(3);
    page->layoutIfNeeded();
    ASSERT_EQ(page->subviews().size(), 3u);
    // Six constraints for three dots shows that the five-page constraints were removed and not
    // kept alongside the new ones.
    EXPECT_EQ(page->constraints().size(), 6u); // centre x and y per dot
    // 100 - 16 = 84 and 100 + 16 = 116.
    EXPECT_DOUBLE_EQ(page->subviews()[0]->center().x, 84);
    EXPECT_DOUBLE_EQ(page->subviews()[2]->center().x, 116);
    for (const auto& dot : page->subviews()) {
        EXPECT_FALSE(dot->translatesAutoresizingMaskIntoConstraints());
        EXPECT_EQ(dot->constraints().size(), 2u); // its own width and height
    }
}

TEST(DefaultPageControlTest, NoPagesNoDots) {
    testing::TestEnvironment loop;
    auto page = control(0);
    page->setCurrentPage(0);
    EXPECT_TRUE(page->subviews().empty());
    EXPECT_TRUE(page->constraints().empty());
}

TEST(DefaultPageControlTest, InterfaceFilesCanMakeIt) {
    testing::TestEnvironment loop;
    // The toolkit classes must be registered before ClassRegistry can make one by name.
    registerToolkitClasses();
    EXPECT_TRUE(std::dynamic_pointer_cast<DefaultPageControl>(ClassRegistry::make("DefaultPageControl")));
}

} // namespace
} // namespace zorvane
