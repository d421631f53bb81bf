#pragma once

#include "platform/foundation/Notification.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

// The widget's in-process publish and subscribe: events by name over the default notification center,
// so event names and notification names share one name space. The sender is always none. Delivery is
// synchronous on the posting thread; a subscription ends when its observer is destroyed, and nothing is
// delivered to a destroyed observer. The bus itself holds no state.
class EventBus {
  public:
    static EventBus& shared();

    // `userInfo` is handed over unchanged; none stays none.
    void post(const std::string& eventName, std::optional<UserInfo> userInfo = std::nullopt);

    // Registers `observer`'s `selector` for events named `eventName` from any sender.
    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(const Notification&),
                     const std::string& eventName) {
        std::weak_ptr<T> weak = observer;
        addObserver(std::weak_ptr<const void>(observer), eventName, [weak, selector](const Notification& n) {
            if (auto target = weak.lock()) ((*target).*selector)(n);
        });
    }
    // The same with a handler that lives as long as `observer` (which it should not hold strongly).
    void addObserver(std::weak_ptr<const void> observer, const std::string& eventName,
                     std::function<void(const Notification&)> handler);

    // Ends the observer's registrations for that name.
    void removeObserver(const std::weak_ptr<const void>& observer, const std::string& eventName);
    // Ends every registration of the observer on the default center, also those made there directly.
    void removeObserver(const std::weak_ptr<const void>& observer);

  private:
    EventBus() = default;
};

} // namespace zorvane
