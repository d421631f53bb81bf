#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HubEndpoint.h"

#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zorvane {

// The hub's WebSocket: ws:// or wss:// (TLS verified), text frames both ways. Its I/O runs on the given
// context (the main loop's), so every callback arrives there. After `close()` no callback runs.
class HubWebSocket {
  public:
    struct Callbacks {
        // Once: the upgrade succeeded or failed.
        std::function<void(Result<void>)> opened;
        // The payloads, in order, in pieces of at most `readPieceSize` bytes: a message of any length is
        // never held whole here.
        std::function<void(std::string_view)> received;
        // Once, after a successful open: the connection ended without our `close()`.
        std::function<void(Error)> lost;
    };

    static constexpr std::size_t readPieceSize = 64 * 1024;

    static std::shared_ptr<HubWebSocket> make(boost::asio::io_context& context, const HubEndpoint& endpoint);
    virtual ~HubWebSocket() = default;

    // Connects and upgrades; the token goes in the Authorization header (the URL carries it too).
    virtual void open(std::string accessToken, Callbacks callbacks) = 0;
    // Queues one text frame; frames go out in order.
    virtual void send(std::string text) = 0;
    // Ends the connection: a close frame when open, else the socket is just closed.
    virtual void close() = 0;
};

} // namespace zorvane
