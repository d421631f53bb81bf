/*
 * Tests Timer on a MainLoop with a manual clock. The first fire comes one interval after
 * scheduling, and a repeating timer keeps a fixed cadence from its start without catching up on
 * missed ticks. A one-shot timer becomes invalid after firing, and invalidate stops a timer from
 * any point, including its own callback. The loop keeps a scheduled timer alive until it is
 * invalidated or the loop goes away, and a timer bound to another loop follows only that loop's
 * clock.
 */
#include "platform/runloop/Timer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

TEST(TimerTest, FirstFireIsOneIntervalLaterNeverAtOnce) {
    struct Case {
        double interval;
        bool repeats;
    };
    for (const Case c :
         {Case{10.0, true}, Case{5.0, false}, Case{1.0, true}, Case{0.1, true}, Case{0.0, false}}) {
        SCOPED_TRACE(::testing::Message() << "interval " << c.interval << " repeats " << c.repeats);
        testing::TestEnvironment env;
        int fires = 0;
        auto timer = Timer::scheduled(c.interval, c.repeats, {}, [&](Timer&) { ++fires; });
        env.runUntilIdle();
        // A zero interval has no earlier moment to check; the test expects such a timer to fire
        // during runUntilIdle.
        if (c.interval > 0) {
            EXPECT_EQ(fires, 0);
            // 0.99 of the interval must not fire, and the remaining 0.01 lands on the deadline:
            // 9.9 then 0.1 for a 10 s timer.
            env.advance(c.interval * 0.99);
            EXPECT_EQ(fires, 0);
            env.advance(c.interval * 0.01);
        }
        EXPECT_EQ(fires, 1);
        // Only a repeating timer stays valid after its first fire.
        EXPECT_EQ(timer->isValid(), c.repeats);
        timer->invalidate();
    }
}

TEST(TimerTest, TimerOnAGivenLoopRunsOnThatLoopsClockOnly) {
    testing::TestEnvironment shared;
    auto clock = std::make_shared<ManualClock>();
    MainLoop other(clock);
    int fires = 0;
    // Bound to other, so advancing the shared environment's clock by 10 does nothing; only other's
    // clock reaches the 5 s deadline.
    auto timer = Timer::scheduled(other, 5.0, false, {}, [&](Timer&) { ++fires; });
    shared.advance(10);
    EXPECT_EQ(fires, 0);
    clock->advance(5);
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST(TimerTest, RepeatingTimerKeepsItsCadenceOverManySteps) {
    testing::TestEnvironment env;
    std::vector<double> at;
    auto flush = Timer::scheduled(10.0, true, {}, [&](Timer&) { at.push_back(env.clock().uptime()); });
    env.advance(100);
    EXPECT_EQ(at, (std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    // Time moved in small steps still reaches every tick of a 0.1 s timer.
    int slider = 0;
    auto progress = Timer::scheduled(0.1, true, {}, [&](Timer&) { ++slider; });
    // Repeated 0.1 steps need not sum exactly to each tick time in floating point, yet the test
    // expects every one of the ten ticks.
    for (int i = 0; i < 10; ++i)
        env.advance(0.1);
    EXPECT_EQ(slider, 10);
    flush->invalidate();
    progress->invalidate();
}

TEST(TimerTest, LateRepeatingTimerFiresOnceAndKeepsItsCadence) {
    testing::TestEnvironment env;
    std::vector<double> at;
    auto timer = Timer::scheduled(10.0, true, {}, [&](Timer&) { at.push_back(env.clock().uptime()); });

    // The clock jumps to 35 without running anything; the next drain fires once at 35, and the
    // following tick comes at 40, on the original 10 s grid rather than 45.
    env.loop().sleepFor(35); // the loop was blocked through three ticks
    env.runUntilIdle();
    EXPECT_EQ(at, (std::vector<double>{35}));

    env.advance(4.9);
    EXPECT_EQ(at.size(), 1u);
    env.advance(0.1);
    EXPECT_EQ(at, (std::vector<double>{35, 40}));
    timer->invalidate();
}

TEST(TimerTest, InvalidateFromItsOwnCallbackStopsItAndTheLoopLetsGo) {
    testing::TestEnvironment env;
    int fires = 0;
    auto timer = Timer::scheduled(1.0, true, std::string("recording"), [&](Timer& self) {
        EXPECT_EQ(std::any_cast<std::string>(self.userInfo()), "recording");
        if (++fires == 2) self.invalidate();
    });
    std::weak_ptr<Timer> watch = timer;
    // Dropping the test's reference leaves the loop's, so watch expires only once the timer is
    // invalidated.
    timer.reset(); // the loop holds a scheduled timer

    env.advance(1);
    ASSERT_FALSE(watch.expired());
    EXPECT_TRUE(watch.lock()->isValid());

    env.advance(10);
    EXPECT_EQ(fires, 2);
    EXPECT_TRUE(watch.expired());
}

TEST(TimerTest, OneShotFiresOnceAndIsThenInvalid) {
    testing::TestEnvironment env;
    int fires = 0;
    auto timer = Timer::scheduled(5.0, false, 42, [&](Timer& self) {
        ++fires;
        EXPECT_EQ(std::any_cast<int>(self.userInfo()), 42);
    });
    env.advance(60);
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(env.loop().delayedCount(), 0u);
}

TEST(TimerTest, InvalidatedBeforeItsFireOrNeverScheduledItNeverFires) {
    testing::TestEnvironment env;
    int fires = 0;
    auto restart = Timer::scheduled(5.0, false, {}, [&](Timer&) { ++fires; });
    restart->invalidate();
    EXPECT_FALSE(restart->isValid());

    // Built directly and never scheduled, so no loop runs it: it stays valid and never fires.
    auto unscheduled = std::make_shared<Timer>(1.0, true, std::any{}, [&](Timer&) { ++fires; });
    env.advance(20);
    EXPECT_EQ(fires, 0);
    EXPECT_TRUE(unscheduled->isValid());
}

TEST(TimerTest, TimerLeftRunningIsReleasedWithItsLoop) {
    std::weak_ptr<Timer> watch;
    int fires = 0;
    {
        testing::TestEnvironment env;
        watch = Timer::scheduled(10.0, true, {}, [&](Timer&) { ++fires; });
        env.advance(10);
        EXPECT_FALSE(watch.expired());
    }
    // Destroying the environment's loop released the still-valid repeating timer after its single
    // fire at 10.
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace zorvane
