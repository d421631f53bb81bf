#include "ConnectionRegistry.h"

#include <optional>
#include <utility>
#include <vector>

namespace zorvane::chatserver {

namespace {

// A request body is judged by its rate only once it has had this long.
constexpr auto bodyRateGrace = std::chrono::seconds(1);

} // namespace

bool ConnectionRegistry::bodyBehind(const Entry& entry, Clock::time_point now) const {
    if (!entry.bodySince || http_.minBodyRate == 0) return false;
    const auto elapsed = std::chrono::duration<double>(now - *entry.bodySince - bodyRateGrace).count();
    return elapsed > 0 && static_cast<double>(entry.bodyBytes) < elapsed * static_cast<double>(http_.minBodyRate);
}

template <class Scope>
ConnectionRegistry::Entries::iterator ConnectionRegistry::reclaimableLocked(Kind kind, Clock::time_point now,
                                                                            Scope inScope) {
    // A connection that has never been of use (no whole request head, no customer joined), or whose
    // request body has fallen behind the minimum rate, gives way at once, so that a flood of them cannot
    // outrun the newcomers. One that has been of use gives way once it has waited `reclaimAfter`: a
    // kept-alive HTTP connection for its next request, a joined hub connection with nothing but pings.
    // The first kind go first, each oldest first.
    const auto& budget = kind == Kind::http ? http_ : hub_;
    const auto rank = [&](const Entry& entry) -> std::optional<std::pair<bool, Clock::time_point>> {
        if (entry.bodySince) {
            if (bodyBehind(entry, now)) return std::pair(false, *entry.bodySince);
        } else if (entry.waitingSince && (!entry.proven || now - *entry.waitingSince >= budget.reclaimAfter)) {
            return std::pair(entry.proven, *entry.waitingSince);
        }
        return std::nullopt;
    };
    auto best = connections_.end();
    std::optional<std::pair<bool, Clock::time_point>> bestRank;
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        const auto& entry = it->second;
        if (entry.kind != kind || !inScope(entry)) continue;
        const auto entryRank = rank(entry);
        if (entryRank && (!bestRank || *entryRank < *bestRank)) {
            best = it;
            bestRank = entryRank;
        }
    }
    return best;
}

ConnectionRegistry::Admission ConnectionRegistry::reserve(Kind kind, std::string address, std::string token) {
    std::shared_ptr<Connection> reclaimed;
    Admission admission;
    {
        std::lock_guard lock(mutex_);
        const auto& budget = kind == Kind::http ? http_ : hub_;
        std::size_t all = 0, sameAddress = 0, sameToken = 0;
        for (const auto& [ticket, entry] : connections_) {
            if (entry.kind != kind) continue;
            ++all;
            sameAddress += entry.address == address ? 1 : 0;
            sameToken += !token.empty() && entry.token == token ? 1 : 0;
        }
        if (budget.perToken && sameToken >= budget.perToken) return Admission{std::nullopt, Refusal::tokenFull};
        const bool addressFull = sameAddress >= budget.perAddress;
        if (addressFull || all >= budget.total) {
            const auto now = now_();
            const auto victim = addressFull
                                    ? reclaimableLocked(kind, now, [&](const Entry& e) { return e.address == address; })
                                    : reclaimableLocked(kind, now, [](const Entry&) { return true; });
            if (victim == connections_.end()) {
                return Admission{std::nullopt, addressFull ? Refusal::addressFull : Refusal::full};
            }
            reclaimed = victim->second.connection.lock();
            connections_.erase(victim);
        }
        const auto ticket = nextTicket_++;
        auto& entry =
            connections_.emplace(ticket, Entry{.kind = kind, .address = std::move(address), .token = std::move(token)})
                .first->second;
        // A hub connection may be reclaimed until it joins a customer.
        if (kind == Kind::hub) entry.waitingSince = now_();
        admission.ticket = ticket;
    }
    // Closed outside the lock: closing may unregister.
    if (reclaimed) reclaimed->giveWay();
    return admission;
}

void ConnectionRegistry::attach(std::uint64_t ticket, std::weak_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    if (const auto it = connections_.find(ticket); it != connections_.end()) it->second.connection = std::move(connection);
}

void ConnectionRegistry::setWaiting(std::uint64_t ticket, bool waiting) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(ticket);
    if (it == connections_.end()) return;
    if (!waiting) {
        it->second.waitingSince.reset();
        it->second.proven = true;
    } else if (!it->second.waitingSince) {
        it->second.waitingSince = now_();
    }
}

void ConnectionRegistry::setBodyReceived(std::uint64_t ticket, std::optional<std::size_t> bytes) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(ticket);
    if (it == connections_.end()) return;
    auto& entry = it->second;
    if (!bytes) {
        entry.bodySince.reset();
        return;
    }
    if (!entry.bodySince) entry.bodySince = now_();
    entry.bodyBytes = *bytes;
}

void ConnectionRegistry::markActive(std::uint64_t ticket, bool joined) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(ticket);
    if (it == connections_.end()) return;
    auto& entry = it->second;
    entry.proven = entry.proven || joined;
    if (entry.proven) entry.waitingSince = now_();
}

void ConnectionRegistry::remove(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    connections_.erase(ticket);
}

void ConnectionRegistry::closeAll() {
    // Closing may unregister, so the live ones are collected first and closed without the lock held.
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [ticket, entry] : connections_) {
            if (auto connection = entry.connection.lock()) live.push_back(std::move(connection));
        }
    }
    for (const auto& connection : live) connection->close();
}

std::size_t ConnectionRegistry::size() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

std::size_t ConnectionRegistry::size(Kind kind) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [ticket, entry] : connections_) count += entry.kind == kind ? 1 : 0;
    return count;
}

std::size_t ConnectionRegistry::bodyBytesReceived() const {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const auto& [ticket, entry] : connections_) bytes += entry.bodySince ? entry.bodyBytes : 0;
    return bytes;
}

} // namespace zorvane::chatserver
