#include "platform/runloop/SerialDispatchQueue.h"

#include "platform/runloop/Executor.h"

namespace zorvane {

SerialDispatchQueue::SerialDispatchQueue(std::string label)
    : DispatchQueue(std::move(label), Qos::default_) {}

void SerialDispatchQueue::async(Work work) {
    {
        std::lock_guard lock(stateMutex_);
        jobs_.push_back(std::move(work));
        if (draining_) return;
        draining_ = true;
    }
    // The job holds the queue so that queued work still runs after the last outside reference is gone.
    Executor::workers().execute(
        [self = std::static_pointer_cast<SerialDispatchQueue>(shared_from_this())] { self->runOne(); });
}

void SerialDispatchQueue::sync(const Work& work) {
    std::lock_guard lock(exclusion_);
    work();
}

void SerialDispatchQueue::runOne() {
    Work work;
    {
        std::lock_guard lock(stateMutex_);
        work = std::move(jobs_.front());
        jobs_.pop_front();
    }
    {
        std::lock_guard lock(exclusion_);
        work();
    }
    {
        std::lock_guard lock(stateMutex_);
        if (jobs_.empty()) {
            draining_ = false;
            return;
        }
    }
    // One executor job per queued job keeps other queues' work interleaved and lets a test step through.
    Executor::workers().execute(
        [self = std::static_pointer_cast<SerialDispatchQueue>(shared_from_this())] { self->runOne(); });
}

} // namespace zorvane
