/*
 * Tests the toast helper on a manual clock. Each test shows a message on a phone-sized root view,
 * takes the box added as the root's last subview, and advances the clock to watch the box fade and
 * leave. The animation log records the two fades, and the frame and label are checked against
 * sizes worked out from the fixed-width measurer.
 */
#include "platform/ui/AnimationLog.h"
#include "platform/ui/FixedWidthTextMeasurer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "support/TestEnvironment.h"
#include "toolkit/Toast.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

class ToastTest : public ::testing::Test {
  protected:
    // The environment measures text with the fixed-width measurer.
    ~ToastTest() override { env.advance(10); }

    // The box is read right after show, while it is still the last subview, and then laid out so
    // its frame is final.
    std::shared_ptr<View> show(const std::string& message) {
        Toast::show(message, *root);
        auto box = root->subviews().back();
        root->layoutIfNeeded();
        return box;
    }

    testing::TestEnvironment env;
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 390, 844});
};

TEST_F(ToastTest, FadesInStaysAndRemovesItselfAfterTwoAndAHalfSeconds) {
    AnimationLog::shared().clear();
    auto box = show("Please type a message");
    EXPECT_EQ(box->alpha(), 1.0); // the fade-in's end value, set at once
    // The fade-out starts at 0.5, waits 1.5 and lasts 0.5, so it ends at 2.5: 2.49 is just before
    // the removal and 2.51 just after.
    env.advance(2.49);
    EXPECT_EQ(box->superview(), root);
    env.advance(0.02);
    EXPECT_EQ(box->superview(), nullptr);

    struct Fade {
        double duration, delay;
        AnimationOptions curve;
        double startedAt;
    };
    const Fade expected[] = {{0.5, 0, AnimationOption::curveEaseIn, 0}, {0.5, 1.5, AnimationOption::curveEaseOut, 0.5}};
    const auto& entries = AnimationLog::shared().entries();
    ASSERT_EQ(entries.size(), 2u);
    const double start = entries[0].startUptime;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].duration, expected[i].duration);
        EXPECT_EQ(entries[i].delay, expected[i].delay);
        EXPECT_EQ(entries[i].options & AnimationOption::curveMask, expected[i].curve);
        EXPECT_NEAR(entries[i].startUptime - start, expected[i].startedAt, 1e-9);
    }
}

TEST_F(ToastTest, SitsSeventyFivePointsAboveTheBottomAndGrowsUpwardWithItsText) {
    struct Case {
        std::string message;
        double height; // text height + 30
    };
    // Fixed-width text: 6 points per character at 12 points, 14.4 per line; the label is 390 - 130 - 30 wide.
    for (const auto& c : {Case{"short", 14.4 + 30}, Case{std::string(100, 'x'), 3 * 14.4 + 30}, Case{"", 30}}) {
        SCOPED_TRACE(c.message);
        // Worked: the label is 230 wide, so 100 characters take 600 points and wrap to 3 lines, 3
        // × 14.4 + 30 = 73.2 in all. An empty message keeps only the 30 of padding.
        auto box = show(c.message);
        EXPECT_EQ(box->frame().maxY(), 844 - 75);
        EXPECT_EQ(box->frame().minX(), 65);
        EXPECT_EQ(box->frame().width(), 390 - 130);
        EXPECT_NEAR(box->frame().height(), c.height, 1.0);
        EXPECT_EQ(box->layer().cornerRadius(), 25);
        EXPECT_EQ(box->backgroundColor(), Color(0, 0, 0, 0.6));
        auto label = std::dynamic_pointer_cast<Label>(box->subviews().front());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->font().pointSize(), 12);
        EXPECT_EQ(label->textAlignment(), TextAlignment::center);
        EXPECT_EQ(label->numberOfLines(), 0);
    }
}

TEST_F(ToastTest, TwoToastsAreIndependent) {
    auto first = show("first");
    env.advance(1);
    auto second = show("second");
    EXPECT_EQ(root->subviews().back(), second);
    // Shown at 0 and at 1, the boxes leave at 2.5 and 3.5. The clock now reads 2.6, and after the
    // next advance it reads 3.6.
    env.advance(1.6); // the first is gone at 2.5, the second still shown
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), root);
    env.advance(1);
    EXPECT_TRUE(root->subviews().empty());
}

TEST_F(ToastTest, ShowsOnTheRootViewOfTheCallingScreen) {
    auto screen = std::make_shared<ViewController>();
    Toast::show("No Internet!", *screen);
    ASSERT_EQ(screen->view()->subviews().size(), 1u);
    env.advance(2.51);
    EXPECT_TRUE(screen->view()->subviews().empty());
}

} // namespace
} // namespace zorvane
