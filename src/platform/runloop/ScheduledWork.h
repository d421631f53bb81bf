#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace zorvane {

// The handle of delayed work on the main loop. Copies share the same work; a default handle refers to
// nothing. Dropping the handle does not cancel the work.
class ScheduledWork {
  public:
    // The work itself, shared by the loop's queue and the handles.
    class State {
      public:
        explicit State(std::function<void()> work) : work_(std::move(work)) {}
        // The work to run, once; empty if it was cancelled or already taken.
        std::function<void()> take();
        void cancel();
        bool isPending() const;

      private:
        mutable std::mutex mutex_;
        std::function<void()> work_;
        bool done_ = false;
    };

    ScheduledWork() = default;
    explicit ScheduledWork(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Cancels the work if it has not run yet, from any thread; its closure is released at once so that
    // nothing it captured outlives the cancellation.
    void cancel();
    // True while the work has neither run nor been cancelled.
    bool isPending() const;

  private:
    std::shared_ptr<State> state_;
};

} // namespace zorvane
