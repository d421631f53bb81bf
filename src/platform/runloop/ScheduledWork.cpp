#include "platform/runloop/ScheduledWork.h"

namespace zorvane {

std::function<void()> ScheduledWork::State::take() {
    std::lock_guard lock(mutex_);
    if (done_) return {};
    done_ = true;
    return std::move(work_);
}

void ScheduledWork::State::cancel() {
    std::function<void()> released;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        released = std::move(work_);
        work_ = nullptr;
    }
    // `released` is destroyed here, outside the lock, in case its captures schedule more work.
}

bool ScheduledWork::State::isPending() const {
    std::lock_guard lock(mutex_);
    return !done_;
}

void ScheduledWork::cancel() {
    if (state_) state_->cancel();
}

bool ScheduledWork::isPending() const {
    return state_ && state_->isPending();
}

} // namespace zorvane
