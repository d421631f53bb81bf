#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace zorvane {

// One message of the JSON hub protocol. Only the kinds this client acts on are read in full; any
// other type keeps just its number so that it can be ignored.
struct HubMessage {
    enum Type : int {
        invocation = 1,
        streamItem = 2,
        completion = 3,
        streamInvocation = 4,
        cancelInvocation = 5,
        ping = 6,
        close = 7,
    };

    int type = 0;
    // Invocation and completion.
    std::optional<std::string> invocationId;
    // Invocation.
    std::string target;
    boost::json::array arguments;
    // Completion: a result (absent for a void method) or an error. Close: an optional error.
    std::optional<boost::json::value> result;
    std::optional<std::string> error;
    // Close.
    bool allowReconnect = false;
};

} // namespace zorvane
