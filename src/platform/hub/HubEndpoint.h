#pragma once

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>

namespace zorvane {

// Where one request of the hub client goes: parsed from an absolute http, https, ws or wss URL.
struct HubEndpoint {
    bool secure = false;
    // For resolving: an IPv6 literal without its brackets.
    std::string host;
    std::string port;
    // For the Host header: the host as written, with the port when it is not the scheme's default.
    std::string hostHeader;
    // Path and query of the request line.
    std::string target;

    static Result<HubEndpoint> make(std::string_view url);

    // "<hub>/negotiate?negotiateVersion=1", keeping the hub URL's own query.
    static Result<std::string> negotiateURL(std::string_view hubURL);
    // The hub URL on ws/wss with "id" and, when there is one, "access_token" in its query.
    static Result<std::string> webSocketURL(std::string_view hubURL, std::string_view connectionToken,
                                            std::string_view accessToken);
};

} // namespace zorvane
