#pragma once

#include "platform/runloop/Executor.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace zorvane {

// A worker executor that runs nothing until the test says so, on the test's own thread: "start the work,
// complete it, see the result on the main loop" becomes a plain sequence of calls.
class ManualExecutor final : public Executor {
  public:
    void execute(std::function<void()> job) override;

    std::size_t pendingCount() const;
    // Runs the oldest job; false when there was none.
    bool runNext();
    // Runs jobs in order, including those the jobs add, until none is left or `limit` have run.
    // Returns how many ran.
    std::size_t runAll(std::size_t limit = 100000);

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

} // namespace zorvane
