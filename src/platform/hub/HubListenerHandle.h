#pragma once

#include "platform/foundation/ObserverToken.h"

#include <cstdint>
#include <memory>

namespace zorvane {

class HubListeners;

// Names one listener registered with `on`. Dropping the handle leaves the listener registered (listeners
// normally live as long as their connection); `remove()` takes it out, also from inside a handler while a
// message is being delivered. Main loop only, like the connection.
class HubListenerHandle {
  public:
    HubListenerHandle() = default;
    HubListenerHandle(std::weak_ptr<HubListeners> listeners, std::uint64_t id)
        : listeners_(std::move(listeners)), id_(id) {}

    // After this the listener is never called again, not even for the rest of a message being delivered.
    // Later calls, and calls after the connection is gone, do nothing.
    void remove() const;
    bool isRegistered() const;
    // An ObserverToken that removes the listener when it is destroyed or reset.
    ObserverToken scoped() const;

  private:
    std::weak_ptr<HubListeners> listeners_;
    std::uint64_t id_ = 0;
};

} // namespace zorvane
