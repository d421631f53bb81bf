#pragma once

#include "platform/runloop/DispatchQueue.h"

#include <deque>
#include <mutex>

namespace zorvane {

// Async jobs run one at a time, in submission order, each as its own job on the worker executor.
// `sync` runs on the caller's thread at once, excluded from the async jobs by the queue's mutex; it does
// not wait for async jobs still queued. The mutex is recursive so that a job may call `sync` on its own
// queue without deadlocking.
class SerialDispatchQueue final : public DispatchQueue {
  public:
    explicit SerialDispatchQueue(std::string label);

    void async(Work work) override;
    void sync(const Work& work) override;

  private:
    void runOne();

    std::recursive_mutex exclusion_;
    std::mutex stateMutex_;
    std::deque<Work> jobs_;
    bool draining_ = false;
};

} // namespace zorvane
