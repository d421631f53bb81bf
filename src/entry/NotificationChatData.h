#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane {

// The data of a chat push notification.
struct NotificationChatData {
    std::optional<std::string> conversationUid;
    std::optional<std::int64_t> count;
};

BOOST_DESCRIBE_STRUCT(NotificationChatData, (), (conversationUid, count))

} // namespace zorvane
