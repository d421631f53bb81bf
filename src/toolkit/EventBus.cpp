/*
 * Passes each bus call straight to the default notification center, with the sender left as none.
 * shared() builds the one instance the first time it is called.
 */
#include "toolkit/EventBus.h"

#include "platform/foundation/NotificationCenter.h"

namespace zorvane {

EventBus& EventBus::shared() {
    static EventBus bus; // made once, thread-safely, never released
    return bus;
}

void EventBus::post(const std::string& eventName, std::optional<UserInfo> userInfo) {
    // The sender is passed as nullptr, so an observer filtering on a particular sender never
    // receives bus events.
    NotificationCenter::defaultCenter().post(eventName, nullptr, std::move(userInfo));
}

void EventBus::addObserver(std::weak_ptr<const void> observer, const std::string& eventName,
                           std::function<void(const Notification&)> handler) {
    // A nullptr sender filter accepts posts from any sender, including posts made on the center
    // directly under the same name.
    NotificationCenter::defaultCenter().addObserver(std::move(observer), eventName, nullptr, std::move(handler));
}

void EventBus::removeObserver(const std::weak_ptr<const void>& observer, const std::string& eventName) {
    NotificationCenter::defaultCenter().removeObserver(observer, eventName, nullptr);
}

void EventBus::removeObserver(const std::weak_ptr<const void>& observer) {
    NotificationCenter::defaultCenter().removeObserver(observer);
}

} // namespace zorvane
