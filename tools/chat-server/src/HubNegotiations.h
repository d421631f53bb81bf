#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

// The connections handed out by "POST /chatHub/negotiate" and not yet opened. A connection token is
// good for one WebSocket, within a short time, and only with the access token it was negotiated with.
// The table is bounded in all and per access token, so that negotiating in a loop cannot grow it. Past
// its share a token gives up its own oldest entry; with the table full, the oldest entry of all gives way
// once it has been kept for a grace time, which is far longer than a client takes from negotiating to
// opening. Younger than that, the token holding the most entries gives up its oldest, provided it keeps
// at least as many as the newcomer will hold; otherwise the newcomer is refused. So no flood of
// negotiations, from one token or from many, takes away the connection another client is about to open,
// and a flood from fewer tokens than the table has room for cannot refuse a new client.
class HubNegotiations {
  public:
    struct Issued {
        std::string connectionId;
        std::string connectionToken;
    };
    using Clock = std::chrono::steady_clock;
    // Tests pass a clock of their own; by default the steady clock.
    using Now = std::function<Clock::time_point()>;

    struct Outcome {
        // Absent when refused, or when no random identifiers could be made.
        std::optional<Issued> issued;
        // Refused: the table is full of entries still within their grace.
        bool full = false;
    };

    HubNegotiations(std::size_t maxPending, std::size_t maxPerToken, std::chrono::milliseconds lifetime,
                    std::chrono::milliseconds grace, Now now = Clock::now)
        : maxPending_(maxPending), maxPerToken_(maxPerToken), lifetime_(lifetime), grace_(grace), now_(std::move(now)) {}

    Outcome issue(std::string_view accessToken);
    // The connection id of a pending connection token, which is used up by this call; absent for an
    // unknown, expired or already used token, or one negotiated with another access token.
    std::optional<std::string> claim(std::string_view connectionToken, std::string_view accessToken);
    std::size_t size() const;

  private:
    struct Pending {
        std::string connectionId;
        std::string accessToken;
        Clock::time_point issuedAt;
        // Issue order, which is age order even when the clock gives two the same time.
        std::uint64_t serial = 0;
    };
    void pruneLocked(Clock::time_point now);
    // Removes the oldest pending entry of this access token.
    void evictOldestLocked(std::string_view accessToken);
    void eraseLocked(std::map<std::string, Pending, std::less<>>::iterator it);

    const std::size_t maxPending_;
    const std::size_t maxPerToken_;
    const std::chrono::milliseconds lifetime_;
    const std::chrono::milliseconds grace_;
    const Now now_;
    mutable std::mutex mutex_;
    std::map<std::string, Pending, std::less<>> pending_; // connection token -> connection
    std::map<std::string, std::size_t, std::less<>> perToken_; // access token -> its pending entries
    std::uint64_t nextSerial_ = 0;
};

} // namespace zorvane::chatserver
