#pragma once

#include "Connection.h"
#include "ConnectionRegistry.h"
#include "HttpTypes.h"
#include "HubFrameReader.h"
#include "HubMessage.h"
#include "ServerConfig.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

class ChatHub;

// One hub connection: the WebSocket, the JSON handshake, then hub messages both ways. Incoming records
// go to the ChatHub; outgoing ones are queued and written one WebSocket message per call of send(), so
// a client never sees a record split over messages. Keeps the connection alive with pings and closes it
// when the client falls silent. Owned by its pending operations, as HttpSession is.
class HubSession : public Connection, public std::enable_shared_from_this<HubSession> {
  public:
    HubSession(boost::beast::tcp_stream stream, ChatHub& hub, ConnectionRegistry& registry, const ServerConfig& config,
               std::string connectionId, std::string accessToken);
    ~HubSession() override;

    // On the I/O thread: attaches to its ticket (reserved in the hub's budget) and completes the
    // WebSocket upgrade of `request`.
    void start(HttpRequest request, std::uint64_t ticket);

    // From any thread. Queues whole records (each ending with the record separator) as one message.
    void send(std::string records);
    // From any thread: sends a close message, then closes the WebSocket.
    void closeWith(std::optional<std::string> error, bool allowReconnect);
    // From any thread: cuts the connection without a word, as a lost network would.
    void drop();
    // The server is stopping: the client is told it may reconnect.
    void close() override;
    // The same, with the reason: the client reconnects when the server has room again.
    void giveWay() override;
    // From any thread: acts on a call the hub held in flight and answers it, as if it had just arrived.
    void runReleased(HubMessage invocation);

    const std::string& connectionId() const { return connectionId_; }
    const std::string& accessToken() const { return accessToken_; }
    // Its place in the hub's connection budget.
    const std::optional<std::uint64_t>& ticket() const { return ticket_; }

  private:
    using Clock = std::chrono::steady_clock;

    void onAccept(boost::beast::error_code ec);
    void doRead();
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void handleRecord(std::string_view record);
    void handleMessage(std::string_view record);
    void runInvocation(const HubMessage& message, bool released = false);
    void enqueue(std::string records, bool evenWhileClosing = false);
    void doWrite();
    void onWrite(boost::beast::error_code ec, std::size_t bytes);
    void beginClose(std::optional<std::string> closeRecord);
    void finishClose();
    // Cuts the connection `grace` from now: the close handshake's time, or a refused message's from its
    // close while its rest still comes, which no later piece extends.
    void armCloseDeadline(Clock::duration grace);
    void endPassingOver();
    void abort();
    void armPing();
    void armTimeout();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::tcp_stream::executor_type executor_;
    ChatHub& hub_;
    ConnectionRegistry& registry_;
    const ServerConfig& config_;
    const std::string connectionId_;
    const std::string accessToken_;
    std::optional<std::uint64_t> ticket_;

    boost::beast::flat_buffer buffer_;
    HubFrameReader reader_;
    std::deque<std::string> queue_;
    // What the queue holds, the record being written included.
    std::size_t queuedBytes_ = 0;
    boost::asio::steady_timer pingTimer_;
    boost::asio::steady_timer timeoutTimer_;
    boost::asio::steady_timer closeDeadline_;
    // Drops the connection after its handshake while ConnectionFaults asks for it.
    boost::asio::steady_timer faultTimer_;
    Clock::time_point lastReceived_;
    bool writing_ = false;
    bool handshaken_ = false;
    bool attached_ = false;
    // Closing: nothing but the close message is queued any more.
    bool closing_ = false;
    // The WebSocket close (or the socket's) has been started.
    bool closed_ = false;
    // The code the WebSocket close carries.
    boost::beast::websocket::close_code closeCode_ = boost::beast::websocket::close_code::normal;
    // The rest of a refused message is read and passed over; the WebSocket close waits for its end.
    bool passingOver_ = false;
    std::size_t passedOver_ = 0;
};

} // namespace zorvane::chatserver
