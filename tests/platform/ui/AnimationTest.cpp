/*
 * Drives view and layer animations with the test environment's clock: env.advance moves time
 * forward and fires what is due, and AnimationLog records each animation request. The tests check
 * when animation blocks and completions run, how removal reports an unfinished animation, and that
 * chained animations land in order. They also cover spring and transition logging and layer
 * delegate callbacks.
 */
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <optional>
#include <vector>

namespace zorvane {
namespace {

class AnimationTest : public ::testing::Test {
  protected:
    testing::TestEnvironment env;
    // A fresh view per test. TestEnvironment supplies the clock that advance() and uptime() use.
    std::shared_ptr<View> view = std::make_shared<View>(Rect{0, 0, 100, 40});
};

TEST_F(AnimationTest, BlockRunsAtOnceAndCompletionRunsAtDelayPlusDuration) {
    struct Case {
        double duration;
        double delay;
        bool changesAView;
    };
    // Cases with changesAView false animate nothing, yet their completions must still wait the
    // full delay plus duration.
    for (const auto c : {Case{0.2, 0, true}, Case{0.5, 1.5, true}, Case{0.65, 0, false}, Case{0.3, 0.2, false}}) {
        SCOPED_TRACE(::testing::Message() << c.duration << " after " << c.delay
                                          << (c.changesAView ? "" : " (no change)"));
        std::optional<bool> finished;
        double start = env.clock().uptime();
        View::animate(c.duration, c.delay, AnimationOption::curveEaseOut, [&] {
            // Toggling alpha between 1 and 0 guarantees a real change in every case, whatever the
            // previous case left.
            if (c.changesAView) view->setAlpha(view->alpha() == 1 ? 0 : 1);
        }, [&](bool f) { finished = f; });
        if (c.changesAView) {
            EXPECT_NE(view->layer().animations().size(), 0u); // the end value is set; the layer is animating
        }
        // Stopping 1 ms early and then stepping 1 ms shows the completion fires exactly at delay +
        // duration. For 0.5 after 1.5, nothing has fired at 1.999 s and the completion reports
        // finished at 2.0 s.
        env.advance(c.delay + c.duration - 0.001);
        EXPECT_FALSE(finished);
        env.advance(0.001);
        EXPECT_EQ(finished, true);
        EXPECT_NEAR(env.clock().uptime() - start, c.delay + c.duration, 1e-9);
        EXPECT_TRUE(view->layer().animations().empty());
    }
    // Four entries, one per animate call, including the two that changed nothing. Entry 1 is the
    // 0.5 s case with its 1.5 s delay.
    ASSERT_EQ(AnimationLog::shared().entries().size(), 4u);
    EXPECT_EQ(AnimationLog::shared().entries()[1].delay, 1.5);
    EXPECT_EQ(AnimationLog::shared().entries()[1].options, AnimationOption::curveEaseOut);
}

TEST_F(AnimationTest, RemovingTheViewsAnimationsFinishesTheCompletionWithFalse) {
    std::vector<bool> finished;
    View::animate(0.5, [&] { view->setFrame({0, 0, 100, 300}); }, [&](bool f) { finished.push_back(f); });
    EXPECT_EQ(view->frame().height(), 300); // end value at once
    env.advance(0.2);
    // Removing at 0.2 s of a 0.5 s animation reports the completion with false, and runUntilIdle
    // runs pending work before it is checked.
    view->layer().removeAllAnimations();
    env.runUntilIdle();
    EXPECT_EQ(finished, (std::vector<bool>{false}));
    env.advance(1);
    EXPECT_EQ(finished, (std::vector<bool>{false})); // once only
}

TEST_F(AnimationTest, ChainedBounceLandsInOrderOnTheClock) {
    // Each step starts in the previous one's completion: four steps of 0.2 s.
    const std::vector<double> offsets{-30, 5, -2, 0};
    std::vector<std::pair<double, double>> landed; // (time, translation)
    std::function<void(std::size_t)> step = [&](std::size_t i) {
        if (i == offsets.size()) return;
        // Both blocks capture i by value because the completion runs after this call of step has
        // returned and its parameter is gone. offsets, landed and step are captured by reference.
        View::animate(0.2, 0, AnimationOption::curveEaseInOut,
                      [&, i] { view->setTransform(AffineTransform::translation(0, offsets[i])); },
                      [&, i](bool finished) {
                          ASSERT_TRUE(finished);
                          landed.emplace_back(env.clock().uptime(), view->transform().ty);
                          step(i + 1);
                      });
    };
    step(0);
    // Four 0.2 s steps end at 0.2, 0.4, 0.6 and 0.8 s, so one second covers all of them. Each step
    // is logged as starting when the previous one finished, at 0, 0.2, 0.4 and 0.6 s.
    env.advance(1.0);
    ASSERT_EQ(landed.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(landed[i].first, 0.2 * static_cast<double>(i + 1), 1e-9);
        EXPECT_EQ(landed[i].second, offsets[i]);
    }
    const auto& log = AnimationLog::shared().entries();
    ASSERT_EQ(log.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(log[i].startUptime, 0.2 * static_cast<double>(i), 1e-9);
}

TEST_F(AnimationTest, SpringTransitionAndUnanimatedChangesAreLoggedAsAskedFor) {
    std::vector<std::string> done;
    // The spring is given damping 0.85 and velocity 0.8, and the log must record both as given.
    View::animateWithSpring(0.65, 0, 0.85, 0.8, AnimationOption::allowUserInteraction, [&] { view->setAlpha(0.5); },
                            [&](bool) { done.push_back("spring"); });
    View::transition(*view, 0.1, AnimationOption::transitionCrossDissolve, [&] { view->setHidden(true); },
                     [&](bool) { done.push_back("transition"); });
    View::performWithoutAnimation([&] { view->setCenter({10, 10}); });
    EXPECT_EQ(view->center(), (Point{10, 10}));

    const auto& log = AnimationLog::shared().entries();
    ASSERT_EQ(log.size(), 2u); // the change made without animation is not an animation
    EXPECT_EQ(log[0].kind, AnimationLog::Kind::spring);
    EXPECT_EQ(log[0].damping, 0.85);
    EXPECT_EQ(log[0].velocity, 0.8);
    EXPECT_EQ(log[1].kind, AnimationLog::Kind::transition);
    EXPECT_EQ(log[1].options & AnimationOption::transitionMask, AnimationOption::transitionCrossDissolve);
    env.advance(1);
    // The 0.1 s transition ends before the 0.65 s spring, so its completion comes first.
    EXPECT_EQ(done, (std::vector<std::string>{"transition", "spring"}));
}

TEST_F(AnimationTest, LayerAnimationTellsItsDelegateWhenItStopsAndWhy) {
    struct Delegate : AnimationDelegate {
        std::vector<std::string> calls;
        void animationDidStart(Animation&) override { calls.push_back("start"); }
        void animationDidStop(Animation&, bool finished) override { calls.push_back(finished ? "stop" : "removed"); }
    };
    auto delegate = std::make_shared<Delegate>();
    // A 0.5 s rotation from 0 to pi. The delegate sees start, then stop with finished true once
    // its time has passed, and the layer drops it.
    auto rotation = std::make_shared<BasicAnimation>("transform.rotation", 0.0, std::numbers::pi, 0.5, delegate);
    view->layer().add(rotation);
    EXPECT_EQ(view->layer().animations().size(), 1u);
    env.advance(0.5);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_TRUE(view->layer().animations().empty());

    auto spinning = std::make_shared<BasicAnimation>("transform.rotation", 0.0, 2 * std::numbers::pi, 1.0, delegate);
    // Repeating forever, the animation is still on the layer after 100 s. Only removing it by key
    // ends it, and the delegate then sees finished false.
    spinning->setRepeatCount(Animation::repeatForever);
    view->layer().add(spinning, "spin");
    env.advance(100);
    EXPECT_EQ(view->layer().animationKeys(), (std::vector<std::string>{"spin"}));
    view->layer().removeAnimation("spin");
    env.runUntilIdle();
    EXPECT_EQ(delegate->calls.back(), "removed");
    EXPECT_EQ(AnimationLog::shared().entries().back().detail, "transform.rotation");
}

} // namespace
} // namespace zorvane
