#pragma once

#include <string>

namespace zorvane {

// A person's answer to a push notification: which action they chose, and the notification's payload.
struct NotificationResponse {
    // The person opened the notification / dismissed it.
    static constexpr const char* defaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";
    static constexpr const char* dismissActionIdentifier = "com.apple.UNNotificationDismissActionIdentifier";

    std::string actionIdentifier = defaultActionIdentifier;
    std::string notificationIdentifier;
    std::string payloadJSON; // the notification's user info, as JSON text
};

} // namespace zorvane
