#pragma once

#include "Connection.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

// Every open connection, HTTP or hub, so that the server can bound their number and close them all
// when it stops. HTTP and hub connections have budgets of their own, each with a share per client
// address (and, for the hub, per access token). An HTTP connection that waits for a request head, and a
// hub connection that has not joined a customer, is reclaimable: with a budget full, a newcomer takes the
// slot of one of them (see reclaimableLocked), so that idle connections and half-sent requests cannot
// lock other clients out.
class ConnectionRegistry {
  public:
    enum class Kind { http, hub };
    struct Budget {
        std::size_t total = 64;
        std::size_t perAddress = 64;
        // 0: no share per token.
        std::size_t perToken = 0;
        // How long an HTTP connection must have waited for a request head before a newcomer may take its
        // slot.
        std::chrono::milliseconds reclaimAfter = std::chrono::seconds(1);
    };
    enum class Refusal { none, full, addressFull, tokenFull };
    struct Admission {
        std::optional<std::uint64_t> ticket;
        Refusal refusal = Refusal::none;
    };
    using Clock = std::chrono::steady_clock;

    ConnectionRegistry(Budget http, Budget hub) : http_(http), hub_(hub) {}

    // A ticket for a connection of this kind from `address` (with `token` for the hub), or why there is
    // none. The connection itself is attached once it exists; a ticket whose connection was reclaimed
    // is closed through it.
    Admission reserve(Kind kind, std::string address, std::string token = {});
    void attach(std::uint64_t ticket, std::weak_ptr<Connection> connection);
    // An HTTP connection starts or stops waiting for a request head; a hub connection stops waiting once
    // it has joined a customer.
    void setWaiting(std::uint64_t ticket, bool waiting);
    void remove(std::uint64_t ticket);
    void closeAll();
    std::size_t size() const;
    std::size_t size(Kind kind) const;

  private:
    struct Entry {
        Kind kind = Kind::http;
        std::string address;
        std::string token;
        std::weak_ptr<Connection> connection;
        std::optional<Clock::time_point> waitingSince;
        // Has stopped waiting once: a whole request head arrived, or the hub connection joined.
        bool proven = false;
    };
    using Entries = std::map<std::uint64_t, Entry>;

    // The entry of this kind, among those `inScope` accepts, whose slot a newcomer takes; end() for none.
    template <class Scope> Entries::iterator reclaimableLocked(Kind kind, Clock::time_point now, Scope inScope);

    const Budget http_;
    const Budget hub_;
    mutable std::mutex mutex_;
    Entries connections_;
    std::uint64_t nextTicket_ = 1;
};

} // namespace zorvane::chatserver
