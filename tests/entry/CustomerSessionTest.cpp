// The customer's session ends at log-out: what was told of its end hears it once, at the end; what is told
// after the end hears it at once; a dropped token hears nothing; and work of the ended session no longer runs,
// while work under way at the end goes on without waiting for it.
#include "entry/CustomerSession.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zorvane {
namespace {

TEST(CustomerSessionTest, ItsEndIsHeardOnceByWhatStillListensAndAtOnceAfterwards) {
    testing::TestEnvironment env;
    auto session = CustomerSession::current();
    int heard = 0;
    int dropped = 0;
    auto listening = session->whenEnded([&] { ++heard; });
    auto gone = session->whenEnded([&] { ++dropped; });
    gone.reset();
    bool ran = false;
    EXPECT_TRUE(session->whileCurrent([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(heard, 0);

    CustomerSession::endCurrent();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(dropped, 0) << "a dropped token heard the end";
    EXPECT_TRUE(session->hasEnded());
    EXPECT_NE(CustomerSession::current(), session);
    ran = false;
    EXPECT_FALSE(session->whileCurrent([&] { ran = true; }));
    EXPECT_FALSE(ran);

    // Told after the end: at once, and never again.
    int late = 0;
    auto after = session->whenEnded([&] { ++late; });
    EXPECT_EQ(late, 1);
    CustomerSession::endCurrent();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(late, 1);
}

// The log-out waits for the work under way, which goes on as its session's: it asks whether the session has
// ended and runs more of its work without waiting for the end that waits for it (a thread taking its session's
// lock again would). Work that would begin once the log-out has begun is dropped, so that no stream of writes
// keeps the log-out waiting. Every wait is bounded: a deadlock fails the test instead of hanging it.
TEST(CustomerSessionTest, WorkUnderWayAtLogOutGoesOnWithoutWaitingAndNoWorkBeginsAfter) {
    using namespace std::chrono_literals;
    testing::TestEnvironment env;
    struct State {
        std::shared_ptr<CustomerSession> session = CustomerSession::current();
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false, release = false, workDone = false, endDone = false;
        bool endedSeenInside = true, nestedRan = false;
        void set(bool State::*flag) {
            {
                const std::lock_guard lock(mutex);
                this->*flag = true;
            }
            changed.notify_all();
        }
        bool waitFor(bool State::*flag, std::chrono::seconds bound = 10s) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, bound, [&] { return this->*flag; });
        }
    };
    const auto state = std::make_shared<State>();
    std::thread worker([state] {
        state->session->whileCurrent([&] {
            state->set(&State::inside);
            // Longer than the test's own wait for the log-out to begin, which comes first.
            if (!state->waitFor(&State::release, 20s)) return;
            state->endedSeenInside = state->session->hasEnded();
            state->nestedRan = state->session->whileCurrent([] {});
        });
        state->set(&State::workDone);
    });
    ASSERT_TRUE(state->waitFor(&State::inside));
    std::thread ender([state] {
        CustomerSession::endCurrent();
        state->set(&State::endDone);
    });
    // The log-out has begun once the session takes no new work: bounded, as it must come at once.
    bool refused = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         !refused && std::chrono::steady_clock::now() < deadline;) {
        refused = !state->session->whileCurrent([] {});
        if (!refused) std::this_thread::yield();
    }
    EXPECT_TRUE(refused) << "work began for a session whose log-out had begun";
    {
        const std::lock_guard lock(state->mutex);
        EXPECT_FALSE(state->endDone) << "the log-out did not wait for the work under way";
    }
    state->set(&State::release);
    const bool finished = state->waitFor(&State::workDone) && state->waitFor(&State::endDone);
    if (!finished) {
        worker.detach();
        ender.detach();
        FAIL() << "the work under way and the log-out wait for each other";
    }
    worker.join();
    ender.join();
    EXPECT_FALSE(state->endedSeenInside) << "the session ended under its own work";
    EXPECT_TRUE(state->nestedRan);
    EXPECT_TRUE(state->session->hasEnded());
    EXPECT_NE(CustomerSession::current(), state->session);
}

} // namespace
} // namespace zorvane
