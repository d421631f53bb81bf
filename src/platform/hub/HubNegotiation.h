#pragma once

#include <string>

namespace zorvane {

// What negotiate agreed on, after any redirects.
struct HubNegotiation {
    // The hub URL the WebSocket goes to (the last redirect's, or the one the client was built with).
    std::string hubURL;
    // The token for the WebSocket: a redirect's own token replaces the provider's.
    std::string accessToken;
    // The id the connection is known by (what `HubConnection::connectionId()` reports).
    std::string connectionId;
    // The id the WebSocket request carries; equal to connectionId on a version 0 server.
    std::string connectionToken;
};

} // namespace zorvane
