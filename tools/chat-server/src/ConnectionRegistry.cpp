#include "ConnectionRegistry.h"

#include <vector>

namespace zorvane::chatserver {

std::optional<std::uint64_t> ConnectionRegistry::add(std::weak_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    if (connections_.size() >= maxConnections_) return std::nullopt;
    const auto ticket = nextTicket_++;
    connections_.emplace(ticket, std::move(connection));
    return ticket;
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
        for (const auto& [ticket, weak] : connections_) {
            if (auto connection = weak.lock()) live.push_back(std::move(connection));
        }
    }
    for (const auto& connection : live) connection->close();
}

std::size_t ConnectionRegistry::size() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

} // namespace zorvane::chatserver
