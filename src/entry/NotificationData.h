#pragma once

#include <boost/describe/class.hpp>

#include <optional>
#include <string>

namespace zorvane {

// A push notification the identity store can keep under "NotificationData". Every field is optional:
// the coder writes only those present and leaves absent those whose key is missing.
struct NotificationData {
    std::optional<std::string> notificationId;
    std::optional<std::string> notificationCategoryId;
    std::optional<std::string> recordId;
    std::optional<std::string> urlImageString;

    friend bool operator==(const NotificationData&, const NotificationData&) = default;
};

BOOST_DESCRIBE_STRUCT(NotificationData, (), (notificationId, notificationCategoryId, recordId, urlImageString))

} // namespace zorvane
