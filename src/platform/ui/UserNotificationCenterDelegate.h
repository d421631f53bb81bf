#pragma once

#include "platform/ui/NotificationPresentationOptions.h"
#include "platform/ui/NotificationResponse.h"

#include <functional>
#include <string>

namespace zorvane {

// A notification about to be shown while the application is in the foreground.
struct UserNotification {
    std::string identifier;
    std::string payloadJSON; // the notification's user info, as JSON text
};

// What the system's notification center asks of the object the host installs as its delegate. Each
// operation calls its completion exactly once.
class UserNotificationCenterDelegate {
  public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void willPresent(const UserNotification& notification, std::function<void(unsigned options)> completion) = 0;
    virtual void didReceive(const NotificationResponse& response, std::function<void()> completion) = 0;
};

} // namespace zorvane
