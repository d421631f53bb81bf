#pragma once

#include <functional>
#include <string>

namespace zorvane {

// What the hub client sends with its HTTP and WebSocket requests.
struct HttpConnectionOptions {
    // Asked for the bearer token at the start of every connection attempt (first start, restarts and
    // automatic reconnects); none or an empty text sends no token.
    std::function<std::string()> accessTokenProvider;
};

} // namespace zorvane
