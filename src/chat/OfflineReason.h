#pragma once

#include <string>

namespace zorvane {

// Why the chat screen is not online, as its last attempt found, for a host that says so in words a person can
// act on: the chat screen itself only shows its reconnection banner.
struct OfflineReason {
    enum class Kind {
        // Nothing answered at the server's address (no server there, a wrong address, no network).
        unreachable,
        // The server answered and refused: an unknown channel, an access token it does not accept.
        refused,
        // The server answered, but its hub could not be opened.
        hubUnavailable,
    };
    Kind kind = Kind::unreachable;
    // What failed, with the server's own words where it gave some ("Unknown channel").
    std::string words;
};

} // namespace zorvane
