/*
 * Answers the notification centre for the host. A notification that arrives in the foreground is
 * shown as an alert with sound. A response is told apart by its action identifier and printed to
 * the console.
 */
#include "entry/SampleNotificationDelegate.h"

#include "platform/foundation/Log.h"

namespace zorvane {

void SampleNotificationDelegate::willPresent(const UserNotification&, std::function<void(unsigned options)> completion) {
    completion(notificationPresentationAlert | notificationPresentationSound);
}

void SampleNotificationDelegate::didReceive(const NotificationResponse& response, std::function<void()> completion) {
    const std::string& action = response.actionIdentifier;
    if (action == NotificationResponse::dismissActionIdentifier) {
        Log::print("Dismiss Action");
    } else if (action == NotificationResponse::defaultActionIdentifier) {
        Log::print("Open Action");
    } else if (action == "Snooze") {
        Log::print("Snooze");
    } else if (action == "Delete") {
        Log::print("Delete");
    } else {
        Log::print("default");
    }
    // The completion is called once on every branch, after the print, including for actions not
    // listed above.
    completion();
}

} // namespace zorvane
