#pragma once

#include "platform/foundation/NotificationObject.h"

#include <any>
#include <map>
#include <optional>
#include <string>

namespace zorvane {

using UserInfo = std::map<std::string, std::any>;

// What a notification center delivers: a name, the sender and optional details. A notification posted
// without details has none (not an empty map).
struct Notification {
    std::string name;
    NotificationObject object;
    std::optional<UserInfo> userInfo;
};

} // namespace zorvane
