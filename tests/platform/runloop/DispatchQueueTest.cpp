/*
 * Exercises DispatchQueue and Executor::decodes against TestEnvironment, either with manual
 * workers that run queued jobs only when the test calls runNext or runAll, or with real worker
 * threads while runUntil spins the main loop. Results from worker jobs travel back by posting to
 * DispatchQueue::main(), so each test sees them only after the main loop runs. The cases cover the
 * hop back to the main loop, which thread runs what, worker scheduler policy and nice value, the
 * bound on decode threads, serial-queue order and mutual exclusion, asyncAfter timing on the main
 * clock, and main().sync from a worker and from the loop itself.
 */
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Executor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zorvane {
namespace {

TEST(DispatchQueueTest, BackgroundWorkPostsItsResultBackToTheMainLoopStepByStep) {
    testing::TestEnvironment env({.manualWorkers = true});
    ManualExecutor& workers = env.workers();
    std::vector<std::string> seen;

    // The background job itself posts to main, so the result needs three steps: a worker runs the
    // job, then the main loop drains.
    DispatchQueue::global(DispatchQueue::Qos::background).async([&] {
        const std::string decoded = "image 640x480";
        // decoded is captured by value because the outer job, and its local string, has finished
        // by the time the main loop runs this closure.
        DispatchQueue::main().async([&seen, decoded] { seen.push_back(decoded); });
    });
    env.runUntilIdle();
    EXPECT_TRUE(seen.empty()); // the work has not started

    // runAll returns the number of jobs it ran, exactly one here, since the inner closure went to
    // main and not to the workers.
    EXPECT_EQ(workers.runAll(), 1u);
    EXPECT_TRUE(seen.empty()); // done, but the result waits for the main loop

    env.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"image 640x480"}));
}

TEST(DispatchQueueTest, WorkerThreadResultArrivesOnTheMainThread) {
    testing::TestEnvironment env;
    // Starts true so a job that never set it fails EXPECT_FALSE rather than passing as having run
    // off the main thread.
    std::atomic<bool> workerWasMain{true};
    bool resultOnMain = false;
    bool delivered = false;

    DispatchQueue::global().async([&] {
        workerWasMain = env.loop().isMainThread();
        DispatchQueue::main().async([&] {
            resultOnMain = env.loop().isMainThread();
            delivered = true;
        });
    });
    // runUntil spins the loop until the predicate holds or 5 seconds pass; the assertion stops the
    // test on timeout so the later reads never see unset values.
    ASSERT_TRUE(env.loop().runUntil([&] { return delivered; }, 5.0));
    EXPECT_FALSE(workerWasMain);
    EXPECT_TRUE(resultOnMain);
}

// Encoding or sending a large file on a worker must not take a scarce processor from the main loop: workers
// run below the loop's priority and do not preempt it on waking.
TEST(DispatchQueueTest, WorkerThreadsRunBelowTheMainLoop) {
    testing::TestEnvironment env;
    // Passing gettid makes getpriority read the calling thread's nice value rather than one for
    // the whole process, so loopNice and workerNice can differ.
    const int loopNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    std::atomic<int> workerNice{loopNice};
    std::atomic<int> workerPolicy{-1};
    bool delivered = false;

    DispatchQueue::global(DispatchQueue::Qos::userInitiated).async([&] {
        workerNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        workerPolicy = ::sched_getscheduler(0);
        DispatchQueue::main().async([&] { delivered = true; });
    });
    ASSERT_TRUE(env.loop().runUntil([&] { return delivered; }, 5.0));
    EXPECT_EQ(workerPolicy.load(), SCHED_BATCH);
    // 19 is the highest nice value Linux allows, so a loop already there leaves no room for the
    // worker to be strictly lower and the check is skipped.
    if (loopNice < 19) EXPECT_GT(workerNice.load(), loopNice);
    EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER); // the loop's own thread is left as it was
}

// Picture decodes run on a few threads of their own below the loop, never more at once than there are, so
// each thread reuses what its last decode freed; tests that drain workers by hand drain these too.
TEST(DispatchQueueTest, DecodesRunOnAFewThreadsOfTheirOwnUnlessWorkersAreDrainedByHand) {
    {
        testing::TestEnvironment env;
        constexpr std::size_t jobs = 12;
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::size_t done = 0;
        std::atomic<std::size_t> running{0}, mostAtOnce{0};
        std::atomic<int> policy{-1};
        for (std::size_t job = 0; job < jobs; ++job) {
            Executor::decodes().execute([&] {
                // running counts bodies in flight; the compare_exchange loop raises mostAtOnce to
                // now only while now exceeds it, retrying when another thread changed it in
                // between.
                const auto now = running.fetch_add(1) + 1;
                for (auto most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
                }
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                policy = ::sched_getscheduler(0);
                // Yielding widens the window in which jobs overlap, so the bound on concurrent
                // decodes is actually exercised.
                std::this_thread::yield();
                running.fetch_sub(1);
                DispatchQueue::main().async([&done] { ++done; });
            });
        }
        ASSERT_TRUE(env.loop().runUntil([&] { return done == jobs; }, 5.0));
        EXPECT_LE(threads.size(), Executor::decodeThreads);
        EXPECT_LE(mostAtOnce.load(), Executor::decodeThreads);
        // No decode job ran on the test's own thread, which is the main loop's.
        EXPECT_FALSE(threads.count(std::this_thread::get_id()));
        EXPECT_EQ(policy.load(), SCHED_BATCH);
    }
    // With manual workers the decode job joins the hand-driven queue, counted by pendingCount,
    // instead of starting on a decode thread.
    testing::TestEnvironment env({.manualWorkers = true});
    bool ran = false;
    Executor::decodes().execute([&] { ran = true; });
    EXPECT_EQ(env.workers().pendingCount(), 1u);
    env.workers().runAll();
    EXPECT_TRUE(ran);
}

TEST(DispatchQueueTest, SerialQueueRunsAsyncJobsOneAtATimeInOrder) {
    testing::TestEnvironment env({.manualWorkers = true});
    ManualExecutor& workers = env.workers();
    auto queue = DispatchQueue::makeSerial("chat.store");
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        queue->async([&order, i] { order.push_back(i); });
    queue->async([&] {
        // sync on its own queue from inside a job runs inline instead of deadlocking
        queue->sync([&] { order.push_back(99); });
    });

    // Four jobs were queued, yet only one is handed to the workers; the test expects the serial
    // queue to hand over the next job only after the previous one, which is why runAll then
    // finishes all four in order.
    EXPECT_EQ(workers.pendingCount(), 1u); // one job in flight per serial queue
    EXPECT_TRUE(workers.runNext());
    EXPECT_EQ(order, (std::vector<int>{0}));
    workers.runAll();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 99}));
    EXPECT_EQ(queue->label(), "chat.store");
}

TEST(DispatchQueueTest, SerialQueueExcludesSyncAndAsyncFromOtherThreads) {
    testing::TestEnvironment env;
    auto queue = DispatchQueue::makeSerial("chat.counter");
    constexpr int perSide = 500;
    int counter = 0; // deliberately unguarded: the queue is the guard
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> asyncOrder;
    // guarded flags overlap: a body entering while inside is already nonzero sets overlapped,
    // which would mean the queue let two jobs run together.
    auto guarded = [&](auto&& body) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        body();
        inside.fetch_sub(1);
    };

    std::thread producer([&] {
        for (int i = 0; i < perSide; ++i)
            queue->async([&, i] {
                guarded([&] {
                    ++counter;
                    asyncOrder.push_back(i);
                });
            });
    });
    std::thread syncer([&] {
        for (int i = 0; i < perSide; ++i)
            queue->sync([&] { guarded([&] { ++counter; }); });
    });
    producer.join();
    syncer.join();

    bool drained = false;
    // This job is enqueued after all 500 async jobs, so once it posts drained, every earlier job
    // has run, given the FIFO order checked below.
    queue->async([&] { DispatchQueue::main().async([&] { drained = true; }); });
    ASSERT_TRUE(env.loop().runUntil([&] { return drained; }, 10.0));

    int total = 0;
    // Reading counter through sync keeps the read behind the queue as well.
    queue->sync([&] { total = counter; });
    EXPECT_EQ(total, 2 * perSide);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(asyncOrder.size(), static_cast<std::size_t>(perSide));
    EXPECT_TRUE(std::is_sorted(asyncOrder.begin(), asyncOrder.end()));
}

TEST(DispatchQueueTest, AsyncAfterWaitsOnTheMainLoopClockForEveryKindOfQueue) {
    testing::TestEnvironment env({.manualWorkers = true});
    ManualExecutor& workers = env.workers();
    auto serial = DispatchQueue::makeSerial("s");
    auto concurrent = DispatchQueue::makeConcurrent("c", DispatchQueue::Qos::utility);
    struct Case {
        const char* name;
        DispatchQueue* queue;
        bool onMain;
    };
    for (const Case c :
         {Case{"main", &DispatchQueue::main(), true}, Case{"global", &DispatchQueue::global(), false},
          Case{"serial", serial.get(), false}, Case{"concurrent", concurrent.get(), false}}) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        // A 3 s delay: 2.9 s of manual time plus running every worker job must not fire it.
        c.queue->asyncAfter(3.0, [&] { ran = true; });
        env.advance(2.9);
        workers.runAll();
        EXPECT_FALSE(ran);
        // The last 0.1 s reaches the deadline; the main queue runs the work during advance, while
        // the other queues only hand it to the manual workers.
        env.advance(0.1);
        if (!c.onMain) {
            EXPECT_FALSE(ran); // handed to the workers, not yet run
            workers.runAll();
        }
        EXPECT_TRUE(ran);
    }
}

TEST(DispatchQueueTest, MainSyncFromAWorkerWaitsForTheLoop) {
    testing::TestEnvironment env;
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        // The worker blocks in sync until the main loop, spinning in runUntil on the test thread,
        // runs the closure.
        DispatchQueue::main().sync([&] { ranOnMain = env.loop().isMainThread(); });
        returned = true;
    });
    const bool ok = env.loop().runUntil([&] { return returned.load(); }, 5.0);
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ranOnMain);

    bool inline_ = false;
    // On the loop's own thread sync runs the closure inline; waiting for the loop here would block
    // forever.
    DispatchQueue::main().sync([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}

} // namespace
} // namespace zorvane
