#pragma once

#include "platform/runloop/DispatchQueue.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zorvane {

// Counts outstanding work; each `notify` runs exactly once, on its queue, when the count is (or next
// becomes) zero — at once if nothing was ever entered. Safe from any thread.
class DispatchGroup {
  public:
    DispatchGroup() = default;
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    void enter();
    // A leave without a matching enter is logged and ignored rather than driving the count negative.
    void leave();
    // The queue is held until the notification has been handed to it.
    void notify(DispatchQueue& queue, DispatchQueue::Work work);

    int count() const;

  private:
    using Notification = std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Work>;

    mutable std::mutex mutex_;
    int count_ = 0;
    std::vector<Notification> waiting_;
};

} // namespace zorvane
