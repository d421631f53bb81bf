#pragma once

namespace zorvane::chatserver {

// A live peer connection (an HTTP session now, a hub WebSocket later) that the server must be able to
// close when it stops.
class Connection {
  public:
    virtual ~Connection() = default;
    // Called from any thread; the connection closes on its own I/O thread and lets its pending
    // operations finish with an error, so that it releases itself.
    virtual void close() = 0;
    // The server is full and gives this connection's slot to a newcomer.
    virtual void giveWay() { close(); }
};

} // namespace zorvane::chatserver
