#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

// The connections handed out by "POST /chatHub/negotiate" and not yet opened. A connection token is
// good for one WebSocket, within a short time, and only with the access token it was negotiated with;
// the table is bounded so that negotiating in a loop cannot grow it.
class HubNegotiations {
  public:
    struct Issued {
        std::string connectionId;
        std::string connectionToken;
    };
    using Clock = std::chrono::steady_clock;

    HubNegotiations(std::size_t maxPending, std::chrono::milliseconds lifetime)
        : maxPending_(maxPending), lifetime_(lifetime) {}

    // Absent only when no random identifiers could be made.
    std::optional<Issued> issue(std::string_view accessToken);
    // The connection id of a pending connection token, which is used up by this call; absent for an
    // unknown, expired or already used token, or one negotiated with another access token.
    std::optional<std::string> claim(std::string_view connectionToken, std::string_view accessToken);

  private:
    struct Pending {
        std::string connectionId;
        std::string accessToken;
        Clock::time_point issuedAt;
    };
    void pruneLocked(Clock::time_point now);

    const std::size_t maxPending_;
    const std::chrono::milliseconds lifetime_;
    std::mutex mutex_;
    std::map<std::string, Pending, std::less<>> pending_; // connection token -> connection
};

} // namespace zorvane::chatserver
