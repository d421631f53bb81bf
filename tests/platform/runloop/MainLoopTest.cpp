/*
 * Drives MainLoop mostly under ScopedManualMainLoop, whose manual clock moves only when the test
 * calls advance or sleepFor, and records what ran through the Trace helper. The tests pin the
 * loop's order: plain posts first, then delayed work by deadline, with ties in posting order. They
 * also cover cancellation through the ScheduledWork handle, Date::now and uptime following the
 * installed clock, and the main-thread check. A real-clock run ends in stop, and teardown or close
 * drops queued work without running it and destroys its captures.
 */
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/runloop/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace zorvane {
namespace {

// Records what ran and at which uptime, as "name@seconds".
struct Trace {
    // Held by reference, so a Trace must not outlive the environment whose clock it reads.
    ScopedManualMainLoop& env;
    std::vector<std::string> events;

    // The returned closure stamps the name with the uptime at the moment it runs, not when note
    // was called; %g prints 1 as "1" and 1.2 as "1.2", matching the expected strings.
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
    // A zero delay is still delayed work: d0 runs after p1 and p2 yet still within runUntilIdle,
    // with no advance.
    loop.postAfter(0, trace.note("d0"));
    loop.postAfter(1, trace.note("d1c"));

    env.runUntilIdle();
    EXPECT_EQ(trace.events, (std::vector<std::string>{"p1@0", "p2@0", "d0@0"}));

    // advance(3) runs each deadline as the clock reaches it, so d1a, d1b and d1c stamp at 1 in
    // posting order and d2 at 2.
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

    // Within one advance, a runs at 1 and its plain post runs before tie, which was already due;
    // now-by-a, a zero delay added at 1, comes after tie; c, due at 1.5, comes after e at 1.2.
    env.advance(2);
    EXPECT_EQ(trace.events,
              (std::vector<std::string>{"a@1", "posted-by-a@1", "tie@1", "now-by-a@1", "e@1.2", "c@1.5"}));
    // beyond was scheduled at 1.5 for 10 s, so the clock must reach 11.5, which is 9.5 past the 2
    // already advanced.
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
    // After this reset the queued closure holds the only reference, so watch expiring shows cancel
    // destroyed the closure.
    captured.reset();
    EXPECT_TRUE(early.isPending());
    early.cancel();
    EXPECT_FALSE(early.isPending());
    EXPECT_TRUE(watch.expired());

    // Cancelled by work that runs just before it at the same deadline.
    ScheduledWork later;
    // The canceller is posted first, so FIFO at the shared deadline makes it run first; later is
    // assigned right after its own postAfter returns, before any advance.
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
    // A default-constructed ScheduledWork refers to no work, and the test expects cancel on it to
    // do nothing.
    ScheduledWork{}.cancel();
}

TEST(MainLoopTest, SleepForOnlyMovesManualTimeAndDueWorkRunsAfterwards) {
    // The loop starts at Date 1000 with uptime 0; sleepFor moves both by 5 without running the
    // work that came due.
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
        // setNow moves only the wall date; uptime stays at 2.5, so the two readings are separate.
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
    // install returns the loop it replaced, which is put back after run so later tests see it.
    auto previous = MainLoop::install(loop);
    std::vector<std::string> events;
    const auto started = std::chrono::steady_clock::now();

    // The 0.5 s fallback stops the run if the timer path never does; elapsed under 0.4 shows the
    // timer's stop came first.
    loop->postAfter(0.5, [&] {
        events.push_back("fallback");
        loop->stop();
    });
    loop->postAfter(0.02, [&] { events.push_back("delay"); });
    loop->post([&] { events.push_back("post"); });
    int ticks = 0;
    // A 0.01 s repeating timer returns early on ticks 1 and 2, invalidates itself on the third,
    // then schedules the stop 0.01 s later, which is why timer-done is the last event.
    Timer::scheduled(0.01, true, {}, [&](Timer& timer) {
        if (++ticks < 3) return;
        timer.invalidate();
        loop->postAfter(0.01, [&] {
            events.push_back("timer-done");
            loop->stop();
        });
    });
    // The worker is joined before run, so its delayed entry is already queued from another thread
    // when the loop starts.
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

// What a dropped handler's captures do as they go: post to the shared main queue, schedule on the shared
// loop, and hold another such capture, which does the same a level deeper.
struct PostsWhenDropped {
    PostsWhenDropped(std::shared_ptr<std::atomic<int>> ran, std::shared_ptr<std::atomic<int>> dropped, int depth)
        : ran(std::move(ran)), dropped(std::move(dropped)), depth(depth) {}
    PostsWhenDropped(const PostsWhenDropped&) = delete;
    PostsWhenDropped& operator=(const PostsWhenDropped&) = delete;
    std::shared_ptr<std::atomic<int>> ran;
    std::shared_ptr<std::atomic<int>> dropped;
    int depth = 0;
    // Each destructor posts to the shared main queue and the shared loop; while depth > 0 it
    // builds another instance captured by the posted closure, so dropping that closure runs this
    // destructor again one level down.
    ~PostsWhenDropped() {
        ++*dropped;
        auto next = depth > 0 ? std::make_shared<PostsWhenDropped>(ran, dropped, depth - 1) : nullptr;
        DispatchQueue::main().async([ran = ran, next] { ++*ran; });
        MainLoop::shared().postAfter(1, [ran = ran] { ++*ran; });
    }
};

TEST(MainLoopTest, TearingDownWithWorkQueuedOrPostedByWorkersRunsNothingAndReachesNoOtherLoop) {
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto dropped = std::make_shared<std::atomic<int>>(0);
    auto posted = std::make_shared<std::atomic<int>>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto outer = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    auto previous = MainLoop::install(outer);
    std::vector<std::thread> workers;
    int made = 0;
    int postedAtTeardown = 0;
    {
        ScopedManualMainLoop env;
        for (int level : {0, 2}) {
            // Each level adds one post and one delayed entry, and a chain of depth d runs d + 1
            // destructors, so made grows by 2 for level 0 and 6 for level 2, 8 in total.
            env.loop().post([keep = std::make_shared<PostsWhenDropped>(ran, dropped, level)] { ++*keep->ran; });
            env.loop().postAfter(5, [keep = std::make_shared<PostsWhenDropped>(ran, dropped, level)] { ++*keep->ran; });
            made += 2 * (level + 1);
        }
        // Workers post through the shared main queue before, during and after the teardown, holding the loop
        // they found as they post.
        for (int worker = 0; worker < 2; ++worker) {
            workers.emplace_back([ran, posted, stop] {
                for (int n = 0; n < 200000 && !*stop; ++n) {
                    DispatchQueue::main().async([ran] { ++*ran; });
                    ++*posted;
                }
            });
        }
        // Bounded spin until the workers have posted at least 100 times into the scoped loop, so
        // teardown happens while they are still posting.
        for (int wait = 0; wait < 100000 && *posted < 100; ++wait) std::this_thread::yield();
        // Counted once posted: whatever is counted by now reached this loop, not the one put back.
        postedAtTeardown = *posted;
    }
    // Lets the workers post at least 100 more times after the scoped loop is gone, then stops
    // them.
    for (int wait = 0; wait < 100000 && *posted < postedAtTeardown + 100; ++wait) std::this_thread::yield();
    *stop = true;
    for (auto& worker : workers) worker.join();

    // Every destructor in every chain ran, including those built during teardown, and no posted
    // closure ran.
    EXPECT_EQ(dropped->load(), made);
    EXPECT_EQ(ran->load(), 0);
    // What workers posted after the teardown went to the loop put back, and only that.
    const auto reachedOuter = outer->runUntilIdle();
    EXPECT_EQ(static_cast<int>(reachedOuter), ran->load());
    EXPECT_LE(ran->load(), posted->load() - postedAtTeardown);
    EXPECT_EQ(outer->delayedCount(), 0u);
    MainLoop::install(previous);
}

TEST(MainLoopTest, AClosedLoopDropsPostsAndDelaysAtOnce) {
    ScopedManualMainLoop env;
    int ran = 0;
    auto captured = std::make_shared<int>(1);
    env.loop().post([&ran, captured] { ++ran; });
    // close destroys the closure already posted at once, so captured's use count drops back to 1.
    env.loop().close();
    EXPECT_TRUE(env.loop().isClosed());
    EXPECT_EQ(captured.use_count(), 1);
    // After close, both post and postAfter drop the closure immediately, and the returned handle
    // is not pending.
    env.loop().post([&ran, captured] { ++ran; });
    auto later = env.loop().postAfter(1, [&ran, captured] { ++ran; });
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_FALSE(later.isPending());
    env.advance(2);
    EXPECT_EQ(ran, 0);
}

} // namespace
} // namespace zorvane
