#include "platform/runloop/DispatchGroup.h"

#include "platform/foundation/Log.h"

namespace zorvane {

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<Notification> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) {
            Log::print("DispatchGroup: leave() without a matching enter() ignored");
            return;
        }
        if (--count_ == 0) ready.swap(waiting_);
    }
    // Handed over outside the lock: a queue may run the work at once (a serial queue's sync, a test
    // executor) and that work may use this group.
    for (auto& [queue, work] : ready)
        queue->async(std::move(work));
}

void DispatchGroup::notify(DispatchQueue& queue, DispatchQueue::Work work) {
    auto holder = queue.shared_from_this();
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            waiting_.emplace_back(std::move(holder), std::move(work));
            return;
        }
    }
    holder->async(std::move(work));
}

int DispatchGroup::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

} // namespace zorvane
