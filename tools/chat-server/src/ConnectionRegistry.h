#pragma once

#include "Connection.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

// Every open connection, HTTP or hub, so that the server can bound their number and close them all
// when it stops. HTTP and hub connections have budgets of their own, each with a share per client
// address (and, for the hub, per access token). An HTTP connection that waits for a request head or
// receives a body too slowly, and a hub connection that has not joined a customer or has sent nothing but
// pings for long, is reclaimable: with a budget full, a newcomer takes the slot of one of them (see
// reclaimableLocked), so that idle connections and half-sent requests cannot lock other clients out.
class ConnectionRegistry {
  public:
    enum class Kind { http, hub };
    struct Budget {
        std::size_t total = 64;
        std::size_t perAddress = 64;
        // 0: no share per token.
        std::size_t perToken = 0;
        // How long a connection that has been of use must have waited before a newcomer may take its
        // slot: an HTTP one for its next request head, a joined hub one for a message other than a ping.
        std::chrono::milliseconds reclaimAfter = std::chrono::seconds(1);
        // HTTP: the bytes a second a request body must keep up after its first second; 0 for none.
        std::size_t minBodyRate = 0;
    };
    enum class Refusal { none, full, addressFull, tokenFull };
    struct Admission {
        std::optional<std::uint64_t> ticket;
        Refusal refusal = Refusal::none;
    };
    using Clock = std::chrono::steady_clock;
    // Tests pass a clock of their own; by default the steady clock.
    using Now = std::function<Clock::time_point()>;

    ConnectionRegistry(Budget http, Budget hub, Now now = Clock::now) : http_(http), hub_(hub), now_(std::move(now)) {}

    // A ticket for a connection of this kind from `address` (with `token` for the hub), or why there is
    // none. The connection itself is attached once it exists; a ticket whose connection was reclaimed
    // is closed through it.
    Admission reserve(Kind kind, std::string address, std::string token = {});
    void attach(std::uint64_t ticket, std::weak_ptr<Connection> connection);
    // An HTTP connection starts or stops waiting for a request head.
    void setWaiting(std::uint64_t ticket, bool waiting);
    // An HTTP connection has received this much of a request body so far; absent once it has it whole.
    void setBodyReceived(std::uint64_t ticket, std::optional<std::size_t> bytes);
    // A hub connection has joined a customer (`joined`), or sent a message other than a ping: once it has
    // joined, it is idle from now.
    void markActive(std::uint64_t ticket, bool joined);
    void remove(std::uint64_t ticket);
    void closeAll();
    std::size_t size() const;
    std::size_t size(Kind kind) const;
    // The bytes of request bodies received so far by the connections still receiving one.
    std::size_t bodyBytesReceived() const;

  private:
    struct Entry {
        Kind kind = Kind::http;
        std::string address;
        std::string token;
        std::weak_ptr<Connection> connection;
        // HTTP: since when it waits for a request head. Hub: since it opened, or since its last message
        // other than a ping once it has joined.
        std::optional<Clock::time_point> waitingSince;
        // Has been of use: a whole request head arrived, or the hub connection joined.
        bool proven = false;
        // HTTP: a request body on its way, since when, and how much of it has arrived.
        std::optional<Clock::time_point> bodySince;
        std::size_t bodyBytes = 0;
    };
    using Entries = std::map<std::uint64_t, Entry>;

    // The entry of this kind, among those `inScope` accepts, whose slot a newcomer takes; end() for none.
    template <class Scope> Entries::iterator reclaimableLocked(Kind kind, Clock::time_point now, Scope inScope);
    // The request body has fallen behind the minimum rate.
    bool bodyBehind(const Entry& entry, Clock::time_point now) const;

    const Budget http_;
    const Budget hub_;
    const Now now_;
    mutable std::mutex mutex_;
    Entries connections_;
    std::uint64_t nextTicket_ = 1;
};

} // namespace zorvane::chatserver
