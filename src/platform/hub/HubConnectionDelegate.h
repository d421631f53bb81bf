#pragma once

#include "platform/foundation/Result.h"

#include <optional>

namespace zorvane {

class HubConnectionInterface;

// The connection's life-cycle events, delivered on the main loop.
class HubConnectionDelegate {
  public:
    virtual ~HubConnectionDelegate() = default;

    virtual void connectionDidOpen(HubConnectionInterface& connection) = 0;
    // `start()` did not reach an open connection (negotiate, WebSocket or handshake failed, or `stop()`).
    virtual void connectionDidFailToOpen(const Error& error) = 0;
    // An open (or reconnecting) connection ended for good; no error when it was stopped or the server
    // closed it without one.
    virtual void connectionDidClose(const std::optional<Error>& error) = 0;
    // An open connection was lost and automatic reconnect is about to try again.
    virtual void connectionWillReconnect(const Error& error) = 0;
    // Automatic reconnect reached a new open connection (with a new connection id).
    virtual void connectionDidReconnect() = 0;
    // A message larger than the connection's limit was skipped; the connection stays open. What it held
    // is lost, so a delegate that must not miss anything reads it again another way.
    virtual void connectionDidSkipMessage(const Error& error) { (void)error; }
};

} // namespace zorvane
