/*
 * Queues jobs under a mutex and runs them only when asked, oldest first, on the calling thread.
 */
#include "platform/runloop/ManualExecutor.h"

namespace zorvane {

void ManualExecutor::execute(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool ManualExecutor::runNext() {
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    // Runs with the lock released, so a job may call execute to add more jobs without deadlocking.
    job();
    return true;
}

std::size_t ManualExecutor::runAll(std::size_t limit) {
    std::size_t ran = 0;
    // The limit stops jobs that keep re-adding themselves from looping forever.
    while (ran < limit && runNext())
        ++ran;
    return ran;
}

} // namespace zorvane
