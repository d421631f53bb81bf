#include "platform/runloop/MainLoop.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/runloop/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace zorvane {
namespace {

// Records what ran and at which uptime, as "name@seconds".
struct Trace {
    ScopedManualMainLoop& env;
    std::vector<std::string> events;

    MainLoop::Work note(std::string name) {
        return [this, name] {
            char at[32];
            std::snprintf(at, sizeof at, "@%g", env.clock().uptime());
            events.push_back(name + at);
        };
    }
};

TEST(MainLoopTest, PostsRunFirstThenDelayedWorkByDeadlineKeepingFifoOnTies) {
    ScopedManualMainLoop env;
    Trace trace{env};
    auto& loop = env.loop();
    loop.postAfter(2, trace.note("d2"));
    loop.post(trace.note("p1"));
    loop.postAfter(1, trace.note("d1a"));
    loop.postAfter(1, trace.note("d1b"));
    loop.post(trace.note("p2"));
    loop.postAfter(0, trace.note("d0"));
    loop.postAfter(1, trace.note("d1c"));

    env.runUntilIdle();
    EXPECT_EQ(trace.events, (std::vector<std::string>{"p1@0", "p2@0", "d0@0"}));

    env.advance(3);
    EXPECT_EQ(trace.events,
              (std::vector<std::string>{"p1@0", "p2@0", "d0@0", "d1a@1", "d1b@1", "d1c@1", "d2@2"}));
    EXPECT_EQ(env.clock().uptime(), 3);
    EXPECT_EQ(loop.delayedCount(), 0u);
}

TEST(MainLoopTest, WorkScheduledByFiredWorkRunsWhenDueWithinTheSameAdvance) {
    ScopedManualMainLoop env;
    Trace trace{env};
    auto& loop = env.loop();
    loop.postAfter(1, [&] {
        trace.note("a")();
        loop.post(trace.note("posted-by-a"));
        loop.postAfter(0.5, [&] {
            trace.note("c")();
            loop.postAfter(10, trace.note("beyond"));
        });
        loop.postAfter(0, trace.note("now-by-a"));
    });
    loop.postAfter(1, trace.note("tie"));
    loop.postAfter(1.2, trace.note("e"));

    env.advance(2);
    EXPECT_EQ(trace.events,
              (std::vector<std::string>{"a@1", "posted-by-a@1", "tie@1", "now-by-a@1", "e@1.2", "c@1.5"}));
    env.advance(9.5);
    EXPECT_EQ(trace.events.back(), "beyond@11.5");
}

TEST(MainLoopTest, CancelledWorkNeverRunsAndReleasesItsCaptures) {
    ScopedManualMainLoop env;
    auto& loop = env.loop();
    int ran = 0;
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;

    auto early = loop.postAfter(1, [&, captured] { ++ran; });
    captured.reset();
    EXPECT_TRUE(early.isPending());
    early.cancel();
    EXPECT_FALSE(early.isPending());
    EXPECT_TRUE(watch.expired());

    // Cancelled by work that runs just before it at the same deadline.
    ScheduledWork later;
    loop.postAfter(2, [&] { later.cancel(); });
    later = loop.postAfter(2, [&] { ++ran; });

    env.advance(5);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(later.isPending());

    auto done = loop.postAfter(1, [&] { ++ran; });
    env.advance(1);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(done.isPending());
    done.cancel(); // after running: harmless
    ScheduledWork{}.cancel();
}

TEST(MainLoopTest, SleepForOnlyMovesManualTimeAndDueWorkRunsAfterwards) {
    ScopedManualMainLoop env(Date(1000));
    auto& loop = env.loop();
    bool ran = false;
    loop.postAfter(1, [&] { ran = true; });

    loop.sleepFor(5);
    EXPECT_FALSE(ran);
    EXPECT_EQ(env.clock().uptime(), 5);
    EXPECT_EQ(Date::now(), Date(1005));

    env.runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST(MainLoopTest, DateNowFollowsTheInstalledClockAndIsRestoredAfterwards) {
    {
        ScopedManualMainLoop env(Date(500));
        EXPECT_EQ(Date::now(), Date(500));
        env.advance(2.5);
        EXPECT_EQ(Date::now(), Date(502.5));
        env.clock().setNow(Date(10));
        EXPECT_EQ(Date::now(), Date(10));
        EXPECT_EQ(env.clock().uptime(), 2.5);
    }
    // Back on the real clock: some time after 2020.
    EXPECT_GT(Date::now().timeIntervalSince1970(), 1577836800.0);
}

TEST(MainLoopTest, OnlyTheLoopThreadIsTheMainThread) {
    ScopedManualMainLoop env;
    EXPECT_TRUE(env.loop().isMainThread());
    bool fromWorker = true;
    std::thread worker([&] { fromWorker = env.loop().isMainThread(); });
    worker.join();
    EXPECT_FALSE(fromWorker);
}

TEST(MainLoopTest, RealClockRunsPostsDelaysAndTimersThenStops) {
    auto loop = std::make_shared<MainLoop>();
    auto previous = MainLoop::install(loop);
    std::vector<std::string> events;
    const auto started = std::chrono::steady_clock::now();

    loop->postAfter(0.5, [&] {
        events.push_back("fallback");
        loop->stop();
    });
    loop->postAfter(0.02, [&] { events.push_back("delay"); });
    loop->post([&] { events.push_back("post"); });
    int ticks = 0;
    Timer::scheduled(0.01, true, {}, [&](Timer& timer) {
        if (++ticks < 3) return;
        timer.invalidate();
        loop->postAfter(0.01, [&] {
            events.push_back("timer-done");
            loop->stop();
        });
    });
    std::thread worker([&] { loop->postAfter(0.015, [&] { events.push_back("from-worker"); }); });
    worker.join();

    loop->run();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    MainLoop::install(previous);

    EXPECT_EQ(events.front(), "post");
    EXPECT_EQ(events.back(), "timer-done");
    EXPECT_EQ(ticks, 3);
    EXPECT_NE(std::find(events.begin(), events.end(), "delay"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "from-worker"), events.end());
    EXPECT_LT(elapsed, 0.4);
}

} // namespace
} // namespace zorvane
