#include "ConnectionRegistry.h"

#include <vector>

namespace zorvane::chatserver {

template <class Scope>
ConnectionRegistry::Entries::iterator ConnectionRegistry::reclaimableLocked(Kind kind, Clock::time_point now,
                                                                            Scope inScope) {
    // A connection that has never been of use (no whole request head, no customer joined) gives way at
    // once, so that a flood of them cannot outrun the newcomers; a kept-alive one, once it has waited
    // reclaimAfter. The untried go first, each kind oldest first.
    const auto rank = [](const Entry& entry) { return std::pair(entry.proven, *entry.waitingSince); };
    auto best = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        const auto& entry = it->second;
        if (entry.kind != kind || !entry.waitingSince || !inScope(entry)) continue;
        if (entry.proven && now - *entry.waitingSince < http_.reclaimAfter) continue;
        if (best == connections_.end() || rank(entry) < rank(best->second)) best = it;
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
            const auto now = Clock::now();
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
        if (kind == Kind::hub) entry.waitingSince = Clock::now();
        admission.ticket = ticket;
    }
    // Closed outside the lock: closing may unregister.
    if (reclaimed) reclaimed->close();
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
        it->second.waitingSince = Clock::now();
    }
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

} // namespace zorvane::chatserver
