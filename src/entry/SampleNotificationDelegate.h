#pragma once

#include "platform/ui/UserNotificationCenterDelegate.h"

namespace zorvane {

// A notification-center delegate the host may install: shows foreground notifications as an alert with
// sound, and prints which action a response carries.
class SampleNotificationDelegate : public UserNotificationCenterDelegate {
  public:
    void willPresent(const UserNotification& notification, std::function<void(unsigned options)> completion) override;
    void didReceive(const NotificationResponse& response, std::function<void()> completion) override;
};

} // namespace zorvane
