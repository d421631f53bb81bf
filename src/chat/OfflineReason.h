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
        // The server answered and refused: an unknown channel, an access token it does not accept, a status
        // of 4xx.
        refused,
        // The server answered with a failure of its own (a status of 5xx): it is failing, whatever the chat
        // asks.
        serverFailing,
        // Something answered at the server's address, but it is no HTTP server (its bytes are no HTTP reply).
        notHttp,
        // Something answered at the server's https address in plain text: it speaks no TLS, and http may be
        // meant.
        notTls,
        // The server answered, but its hub could not be opened: the hub refused or closed the connection, or
        // does not answer it.
        hubUnavailable,
        // The server took the access token request and has not answered it: it listens, but does not answer.
        notAnswering,
        // The server answered the access token request with a reply that does not decode.
        unreadableReply,
        // The server's address is wrong: not an http or https address, or nothing is served there (a 404
        // without words of the server's).
        wrongAddress,
    };
    Kind kind = Kind::unreachable;
    // What failed, in words for a person: the server's own words wherever its reply had some ("Unknown
    // channel"), the status it answered with and the address asked where those help.
    std::string words;
    // The HTTP status the server answered the access token request with, when that status is the failure.
    std::optional<int> status;
};

} // namespace zorvane
