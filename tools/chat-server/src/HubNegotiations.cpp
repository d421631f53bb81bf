#include "HubNegotiations.h"

#include "RandomToken.h"

namespace zorvane::chatserver {

std::optional<HubNegotiations::Issued> HubNegotiations::issue(std::string_view accessToken) {
    auto id = RandomToken::hex(12);
    auto token = RandomToken::hex(24);
    if (!id || !token) return std::nullopt;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    pruneLocked(now);
    while (pending_.size() >= maxPending_ && !pending_.empty()) {
        // Full of live entries: the oldest gives way, so a fresh client is never refused.
        auto oldest = pending_.begin();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->second.issuedAt < oldest->second.issuedAt) oldest = it;
        }
        pending_.erase(oldest);
    }
    pending_.emplace(*token, Pending{*id, std::string(accessToken), now});
    return Issued{std::move(*id), std::move(*token)};
}

std::optional<std::string> HubNegotiations::claim(std::string_view connectionToken, std::string_view accessToken) {
    std::lock_guard lock(mutex_);
    pruneLocked(Clock::now());
    const auto it = pending_.find(connectionToken);
    if (it == pending_.end() || it->second.accessToken != accessToken) return std::nullopt;
    auto id = std::move(it->second.connectionId);
    pending_.erase(it);
    return id;
}

void HubNegotiations::pruneLocked(Clock::time_point now) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        it = now - it->second.issuedAt > lifetime_ ? pending_.erase(it) : std::next(it);
    }
}

} // namespace zorvane::chatserver
