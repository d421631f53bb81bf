/*
 * Tests the activity indicator toast. Each host gets at most one dark 100-point box holding a
 * spinning indicator, and the box is shown and hidden separately from ordinary toasts and their
 * queue. ToastFixture supplies the host and an env whose advance moves time forward so that fades
 * can run.
 */
#include "ToastTestSupport.h"

#include "platform/ui/ActivityIndicator.h"
#include "toolkit/ToastActivity.h"
#include "toolkit/ToastPresentation.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

class ToastActivityTest : public testing::ToastFixture {};

TEST_F(ToastActivityTest, ShowsOneSpinningBoxPerHostView) {
    makeToastActivity(*host, ToastPosition::bottom);
    ASSERT_EQ(host->subviews().size(), 1u);
    auto box = host->subviews().front();
    // At bottom the centre y is 844 − 10 − 50 = 784 on the fixture's host, so the frame starts at
    // 195 − 50 and 784 − 50.
    EXPECT_EQ(box->frame(), (Rect{145, 734, 100, 100})); // centred at (195, 784)
    EXPECT_EQ(box->backgroundColor(), Color(0, 0, 0, 0.8));
    ASSERT_EQ(box->subviews().size(), 1u);
    auto spinner = std::dynamic_pointer_cast<ActivityIndicator>(box->subviews().front());
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());
    // The indicator sits at the centre of the box, in the box's own coordinates.
    EXPECT_EQ(spinner->center(), (Point{50, 50}));

    makeToastActivity(*host, ToastPosition::top); // a second request changes nothing
    makeToastActivity(*host, Point{10, 10});
    EXPECT_EQ(host->subviews().size(), 1u);
    EXPECT_EQ(box->center(), (Point{195, 784}));
}

TEST_F(ToastActivityTest, HidingFadesOutAndARequestDuringTheFadeIsIgnored) {
    hideToastActivity(*host); // nothing to hide
    makeToastActivity(*host, Point{100, 100});
    env.advance(1);
    // Hiding starts a 0.2-second fade; until the fade ends, the box is still a subview and blocks
    // a new one.
    hideToastActivity(*host);
    makeToastActivity(*host, Point{200, 200});
    EXPECT_EQ(host->subviews().size(), 1u);
    env.advance(0.2);
    EXPECT_TRUE(host->subviews().empty());
    // Once the fade has finished, a new request shows a box again.
    makeToastActivity(*host, Point{200, 200});
    EXPECT_EQ(host->subviews().size(), 1u);
}

TEST_F(ToastActivityTest, IsNoToastForHidingOrQueueing) {
    ToastManager::shared().isQueueEnabled = true;
    makeToastActivity(*host, ToastPosition::center);
    makeToast(*host, "m200"); // not held back by the indicator
    EXPECT_EQ(host->subviews().size(), 2u);
    hideToast(*host);
    hideAllToasts(*host, false, true);
    env.advance(0.5);
    EXPECT_EQ(host->subviews().size(), 1u); // the indicator stays
    // Passing true as the first argument also takes the indicator away.
    hideAllToasts(*host, true, true);
    env.advance(0.2);
    EXPECT_TRUE(host->subviews().empty());
}

} // namespace
} // namespace zorvane
