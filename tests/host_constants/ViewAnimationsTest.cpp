/*
 * Tests the shared view animation helpers by driving them through the test clock and reading back
 * the layer state and the shared animation log. Each test calls a helper, checks what it asked for
 * (key path, duration, curve, spring values, start time) and the model values it set at once, then
 * advances the clock to check what happens on completion. The keyboard test uses two screen
 * classes that each hold a text field, and checks that taps end editing.
 */
#include "host_constants/KeyboardDismissal.h"
#include "host_constants/ViewAnimations.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <numbers>
#include <vector>

namespace zorvane {
namespace {

class ViewAnimationsTest : public ::testing::Test {
  protected:
    const std::vector<AnimationLog::Entry>& log() { return AnimationLog::shared().entries(); }
    testing::TestEnvironment env;
};

// Records the finished flag of each stop callback, so that {true} means exactly one stop and that
// it ran to the end.
struct StopCounter : AnimationDelegate {
    std::vector<bool> stops;
    void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }
};

TEST_F(ViewAnimationsTest, RotationIsHalfATurnAddedWithoutAKey) {
    auto imageView = std::make_shared<ImageView>();
    auto delegate = std::make_shared<StopCounter>();
    rotate360Degrees(*imageView);
    rotate360Degrees(*imageView, 2.5, delegate);

    const auto animations = imageView->layer().animations();
    ASSERT_EQ(animations.size(), 2u); // no key, so the second does not replace the first
    EXPECT_TRUE(imageView->layer().animationKeys().empty());
    struct Expected {
        double duration;
        bool hasDelegate;
    };
    // The call without arguments gets the default duration of one second and no delegate; the
    // second call passes 2.5 seconds and the delegate.
    const std::vector<Expected> expected{{1.0, false}, {2.5, true}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto basic = std::dynamic_pointer_cast<BasicAnimation>(animations[i]);
        ASSERT_TRUE(basic);
        EXPECT_EQ(basic->keyPath(), "transform.rotation");
        EXPECT_EQ(std::any_cast<double>(basic->fromValue()), 0.0);
        EXPECT_EQ(std::any_cast<double>(basic->toValue()), std::numbers::pi);
        EXPECT_EQ(basic->duration(), expected[i].duration);
        EXPECT_EQ(basic->delegate() != nullptr, expected[i].hasDelegate);
    }
    // 2.5 seconds covers both durations, so both animations end and leave the layer. Only the
    // second one has a delegate, which is why one stop is recorded.
    env.advance(2.5);
    EXPECT_EQ(delegate->stops, std::vector<bool>{true});
    EXPECT_TRUE(imageView->layer().animations().empty());
}

TEST_F(ViewAnimationsTest, BounceRunsFourChainedStepsOnTheClock) {
    for (const bool withLabel : {true, false}) {
        SCOPED_TRACE(withLabel ? "with a label" : "without a label");
        // The log is shared, so it is cleared on each pass to make entry i this pass's step i.
        AnimationLog::shared().clear();
        auto label = withLabel ? std::make_shared<Label>(Rect{0, 0, 80, 20}) : nullptr;
        const double start = env.clock().uptime();
        animate(label);
        struct Step {
            AnimationOptions curve;
            double offsetY;
        };
        const std::vector<Step> steps{{AnimationOption::curveEaseIn, -30},
                                      {AnimationOption::curveEaseOut, 5},
                                      {AnimationOption::curveEaseOut, -2},
                                      {AnimationOption::curveEaseOut, 0}};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Step i has been asked for; the next one only when this one completes.
            ASSERT_EQ(log().size(), i + 1);
            EXPECT_EQ(log()[i].duration, 0.2);
            EXPECT_EQ(log()[i].delay, 0);
            EXPECT_EQ(log()[i].options, steps[i].curve);
            // Each step starts only when the one before it completes, so step i starts 0.2 * i
            // seconds in; step 3, for example, starts at 0.6.
            EXPECT_NEAR(log()[i].startUptime - start, 0.2 * i, 1e-9);
            if (label) {
                // The transform is read right after the step is requested, so it already holds
                // that step's target offset.
                EXPECT_EQ(label->transform(), AffineTransform::translation(0, steps[i].offsetY));
            }
            env.advance(0.2);
        }
        EXPECT_EQ(log().size(), 4u);
        if (label) {
            // The last step's offset of 0 leaves the label untransformed.
            EXPECT_TRUE(label->transform().isIdentity());
        }
    }
}

TEST_F(ViewAnimationsTest, CartPanelSlidesByItsHeightShowingAtOnceAndHidingAtTheEnd) {
    auto panel = std::make_shared<View>(Rect{10, 300, 200, 100});
    panel->setHidden(true);
    cartViewAnimShow(*panel);
    // Showing moves the panel up by its own height: y goes from 300 to 300 - 100 = 200.
    EXPECT_EQ(panel->frame(), (Rect{10, 200, 200, 100}));
    EXPECT_FALSE(panel->isHidden()); // before the move completes
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].duration, 0.5);
    EXPECT_EQ(log()[0].options, AnimationOption::curveEaseIn);
    env.advance(0.5);

    cartViewAnimHide(*panel);
    // Hiding moves the panel back down by its height: the centre of {10, 200, 200, 100} is (110,
    // 250), and 250 + 100 gives (110, 350).
    EXPECT_EQ(panel->center(), (Point{110, 350}));
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[1].duration, 0.5);
    EXPECT_EQ(log()[1].options, AnimationOption::curveLinear);
    // The panel is hidden only in the completion, so it stays visible until the full 0.5 seconds
    // have passed.
    env.advance(0.499);
    EXPECT_FALSE(panel->isHidden());
    env.advance(0.001);
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(ViewAnimationsTest, SpringEntranceEndsAtTheIdentityAndFullOpacity) {
    auto view = std::make_shared<View>(Rect{0, 0, 100, 100});
    // The pass with a null view checks that the spring is still requested and logged when there is
    // no target.
    for (const auto& target : {view, std::shared_ptr<View>()}) {
        SCOPED_TRACE(target ? "with a view" : "without a view");
        AnimationLog::shared().clear();
        animation(target);
        ASSERT_EQ(log().size(), 1u);
        EXPECT_EQ(log()[0].kind, AnimationLog::Kind::spring);
        EXPECT_EQ(log()[0].duration, 0.65);
        EXPECT_EQ(log()[0].damping, 0.85);
        EXPECT_EQ(log()[0].velocity, 0.8);
        EXPECT_EQ(log()[0].options, AnimationOption::none);
        env.advance(0.65);
    }
    EXPECT_TRUE(view->layer().transform().isIdentity());
    EXPECT_EQ(view->layer().opacity(), 1.0f);
}

// Adds its text field to the root view when the view loads, so the taps have a first responder to
// end.
class EditingScreen : public ViewController {
  public:
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        view()->addSubview(field);
    }
};

// A screen class with its own "dismissKeyboard" action receives the taps itself.
class ScreenWithOwnAction : public EditingScreen {
  public:
    int dismissals = 0;
    ScreenWithOwnAction() {
        // The action also calls dismissKeyboard, so the field still gives up first responder while
        // the counter shows that this path ran.
        registerAction("dismissKeyboard", [this](UIObject&) {
            ++dismissals;
            dismissKeyboard(*this);
        });
    }
};

TEST_F(ViewAnimationsTest, EveryCallAddsATapThatEndsEditing) {
    auto plain = std::make_shared<EditingScreen>();
    auto own = std::make_shared<ScreenWithOwnAction>();
    for (const std::shared_ptr<EditingScreen>& screen : {plain, std::static_pointer_cast<EditingScreen>(own)}) {
        // Called twice on purpose: each call adds its own recognizer, and the assertion below
        // expects both.
        hideKeyboardWhenTappedAround(*screen);
        hideKeyboardWhenTappedAround(*screen);
        const auto& recognizers = screen->view()->gestureRecognizers();
        ASSERT_EQ(recognizers.size(), 2u);
        for (const auto& recognizer : recognizers) {
            auto tap = std::dynamic_pointer_cast<TapGestureRecognizer>(recognizer);
            ASSERT_TRUE(tap);
            // The field is made first responder again before each tap, so each recognizer is shown
            // to end editing by itself.
            ASSERT_TRUE(screen->field->becomeFirstResponder());
            EXPECT_TRUE(tap->simulateTap());
            EXPECT_FALSE(screen->field->isFirstResponder());
        }
    }
    // Only the screen with its own action counts taps: one tap for each of its two recognizers.
    EXPECT_EQ(own->dismissals, 2);
}

} // namespace
} // namespace zorvane
