#pragma once

namespace zorvane {

// How a push notification is shown while the application is in the foreground; the widget asks for alert and
// sound together (6).
enum NotificationPresentationOptions : unsigned {
    notificationPresentationNone = 0,
    notificationPresentationBadge = 1,
    notificationPresentationSound = 2,
    notificationPresentationAlert = 4,
};

} // namespace zorvane
