#pragma once

#include "Connection.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zorvane::chatserver {

// Every open connection, HTTP or hub, so that the server can bound their number and close them all
// when it stops. Connections register themselves and unregister when they end.
class ConnectionRegistry {
  public:
    explicit ConnectionRegistry(std::size_t maxConnections) : maxConnections_(maxConnections) {}

    // A ticket for the connection, or absent when the server already holds its maximum.
    std::optional<std::uint64_t> add(std::weak_ptr<Connection> connection);
    void remove(std::uint64_t ticket);
    void closeAll();
    std::size_t size() const;

  private:
    const std::size_t maxConnections_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::weak_ptr<Connection>> connections_;
    std::uint64_t nextTicket_ = 1;
};

} // namespace zorvane::chatserver
