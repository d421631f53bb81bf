#include "HubNegotiations.h"

#include "RandomToken.h"

#include <algorithm>

namespace zorvane::chatserver {

HubNegotiations::Outcome HubNegotiations::issue(std::string_view accessToken) {
    auto id = RandomToken::hex(12);
    auto token = RandomToken::hex(24);
    if (!id || !token) return {};
    const auto now = now_();
    std::lock_guard lock(mutex_);
    pruneLocked(now);
    // Past its own share, the token gives up its oldest.
    if (const auto mine = perToken_.find(accessToken); mine != perToken_.end() && mine->second >= maxPerToken_) {
        evictOldestLocked(accessToken);
    }
    while (!pending_.empty() && pending_.size() >= maxPending_) {
        const auto oldest = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
            return a.second.serial < b.second.serial;
        });
        if (now - oldest->second.issuedAt >= grace_) {
            eraseLocked(oldest);
            continue;
        }
        // Within the grace, the token holding the most gives up its oldest, as long as it keeps at least as
        // many as the newcomer will hold: so a flood from a few tokens never shuts a new client out, and a
        // client's only pending connection is never taken.
        const auto mine = perToken_.find(accessToken);
        const std::size_t held = mine == perToken_.end() ? 0 : mine->second;
        const auto most = std::max_element(perToken_.begin(), perToken_.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        if (most->second < held + 2) return Outcome{.full = true};
        evictOldestLocked(std::string(most->first));
    }
    pending_.emplace(*token, Pending{*id, std::string(accessToken), now, nextSerial_++});
    ++perToken_[std::string(accessToken)];
    return Outcome{.issued = Issued{std::move(*id), std::move(*token)}};
}

std::optional<std::string> HubNegotiations::claim(std::string_view connectionToken, std::string_view accessToken) {
    std::lock_guard lock(mutex_);
    pruneLocked(now_());
    const auto it = pending_.find(connectionToken);
    if (it == pending_.end() || it->second.accessToken != accessToken) return std::nullopt;
    auto id = std::move(it->second.connectionId);
    eraseLocked(it);
    return id;
}

std::size_t HubNegotiations::size() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void HubNegotiations::evictOldestLocked(std::string_view accessToken) {
    auto oldest = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->second.accessToken != accessToken) continue;
        if (oldest == pending_.end() || it->second.serial < oldest->second.serial) oldest = it;
    }
    if (oldest != pending_.end()) eraseLocked(oldest);
}

void HubNegotiations::eraseLocked(std::map<std::string, Pending, std::less<>>::iterator it) {
    const auto count = perToken_.find(it->second.accessToken);
    if (--count->second == 0) perToken_.erase(count);
    pending_.erase(it);
}

void HubNegotiations::pruneLocked(Clock::time_point now) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        const auto next = std::next(it);
        if (now - it->second.issuedAt > lifetime_) eraseLocked(it);
        it = next;
    }
}

} // namespace zorvane::chatserver
