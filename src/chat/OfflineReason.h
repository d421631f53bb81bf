#pragma once

#include <optional>
#include <string>

namespace zorvane {

// Why the chat screen is not online, as its last attempt found, for a host that says so in words a person can
// act on: the chat screen itself only shows its reconnection banner.
struct OfflineReason {
    enum class Kind {
        // Nothing answered at the server's address (no server there, a wrong host or port, no network).
        unreachable,
        // The server answered and refused: an unknown channel, an access token it does not accept, an error
        // status.
        refused,
        // The server answered, but its hub could not be opened: the hub refused or closed the connection, or
        // does not answer it.
        hubUnavailable,
        // The server took the access token request and has not answered it: it listens, but does not answer.
        notAnswering,
        // The server answered the access token request with a reply that does not decode.
        unreadableReply,
        // The server's address is wrong: not an http or https address, or nothing is served there (404).
        wrongAddress,
    };
    Kind kind = Kind::unreachable;
    // What failed, in words for a person: the server's own words of a refusal where it gave some ("Unknown
    // channel"), the status it answered with and the address asked where those help.
    std::string words;
    // The HTTP status the server answered the access token request with, when that status is the failure.
    std::optional<int> status;
};

} // namespace zorvane
