/*
 * Checks the counting contract of DispatchGroup in a test environment whose worker queue can be
 * stepped by hand: each enter is paid by one leave, and a notify callback is posted to its queue
 * once the count falls to zero. Workers are stepped one job at a time to show the callback waits
 * for the last leave. Notifications registered on the main and a serial queue each run on their
 * own queue. Leaves racing from real threads yield a single notification, and a leave with no
 * enter is logged and not banked against a later enter.
 */
#include "platform/runloop/DispatchGroup.h"
#include "platform/foundation/Log.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zorvane {
namespace {

TEST(DispatchGroupTest, NotifyRunsExactlyOnceWhenTheCountReachesZero) {
    struct Case {
        const char* name;
        int jobs;
    };
    // The zero-job case registers notify on a group that was never entered, and the test still
    // expects one call once the main loop runs, with finished at 0.
    for (const Case c : {Case{"no entries", 0}, Case{"one job", 1}, Case{"five jobs", 5}}) {
        SCOPED_TRACE(c.name);
        testing::TestEnvironment env({.manualWorkers = true});
        ManualExecutor& workers = env.workers();
        DispatchGroup group;
        int finished = 0;
        int notified = 0;
        for (int i = 0; i < c.jobs; ++i) {
            group.enter();
            DispatchQueue::global().async([&] {
                ++finished;
                group.leave();
            });
        }
        group.notify(DispatchQueue::main(), [&] {
            EXPECT_EQ(finished, c.jobs);
            ++notified;
        });

        // Each round first drains the main loop to show nothing was notified while jobs remain,
        // then runs one worker job; with five jobs, the fifth runNext brings the count to zero.
        for (int i = 0; i < c.jobs; ++i) {
            env.runUntilIdle();
            EXPECT_EQ(notified, 0);
            workers.runNext();
        }
        env.runUntilIdle();
        EXPECT_EQ(notified, 1);

        // A later round of work does not repeat an earlier notification.
        group.enter();
        group.leave();
        env.runUntilIdle();
        EXPECT_EQ(notified, 1);
    }
}

TEST(DispatchGroupTest, EveryNotificationRunsOnceOnItsOwnQueue) {
    testing::TestEnvironment env({.manualWorkers = true});
    ManualExecutor& workers = env.workers();
    auto serial = DispatchQueue::makeSerial("group.serial");
    DispatchGroup group;
    std::vector<const char*> ran;
    group.enter();
    group.notify(DispatchQueue::main(), [&] { ran.push_back("main"); });
    group.notify(*serial, [&] { ran.push_back("serial"); });
    group.leave();

    env.runUntilIdle();
    // The serial queue's callback goes to the manual workers, so only the main one has run until
    // runAll.
    EXPECT_EQ(ran, (std::vector<const char*>{"main"}));
    workers.runAll();
    EXPECT_EQ(ran, (std::vector<const char*>{"main", "serial"}));
}

TEST(DispatchGroupTest, LeavesFromManyThreadsNotifyOnce) {
    testing::TestEnvironment env;
    DispatchGroup group;
    int notified = 0;
    constexpr int threads = 8;
    for (int i = 0; i < threads; ++i)
        group.enter();
    group.notify(DispatchQueue::main(), [&] { ++notified; });

    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] { group.leave(); });
    for (auto& worker : workers)
        worker.join();

    env.runUntilIdle();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(group.count(), 0);
}

TEST(DispatchGroupTest, UnbalancedLeaveIsLoggedAndIgnored) {
    testing::TestEnvironment env;
    CapturingSink& log = env.log();
    DispatchGroup group;
    group.leave();
    EXPECT_EQ(group.count(), 0);
    EXPECT_EQ(log.lines().size(), 1u);

    int notified = 0;
    group.enter();
    group.notify(DispatchQueue::main(), [&] { ++notified; });
    env.runUntilIdle();
    EXPECT_EQ(notified, 0); // the stray leave did not pay for this enter
    group.leave();
    env.runUntilIdle();
    EXPECT_EQ(notified, 1);
}

} // namespace
} // namespace zorvane
