#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver::test {

// A bare hub client for the server under test: negotiate, the WebSocket, the JSON handshake, and hub
// messages as JSON objects. 127.0.0.1 only; every wait is bounded, so a silent server fails a test
// instead of hanging it.
class TestHubClient {
  public:
    enum class TokenPlace { header, query };

    explicit TestHubClient(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~TestHubClient();

    // Negotiates and opens the WebSocket, without the handshake. The HTTP status of the refusal, if
    // any, is kept in lastStatus().
    bool open(std::string_view accessToken, TokenPlace place = TokenPlace::header);
    // open() and the handshake; true once the server answered it with an empty record.
    bool connect(std::string_view accessToken, TokenPlace place = TokenPlace::header);
    int lastStatus() const { return lastStatus_; }
    const std::string& connectionId() const { return connectionId_; }

    // One WebSocket text message with exactly these bytes.
    bool sendFrame(std::string_view bytes);
    // One frame of a text message written over time: the first piece opens the message, `last` ends it. Each
    // piece goes as a single frame, however long.
    bool sendPiece(std::string_view bytes, bool last);
    // One invocation record; with an id the server answers with a completion.
    bool invoke(std::string_view target, boost::json::array arguments, std::optional<std::string> invocationId = {});

    // The next hub record (pings included), within the time-out.
    std::optional<boost::json::object> next(std::chrono::milliseconds timeout);
    // The first record the predicate accepts; the others are kept for later calls, in order.
    std::optional<boost::json::object> waitFor(const std::function<bool(const boost::json::object&)>& accepts,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The first invocation of the listener `target`; its single argument.
    std::optional<boost::json::value> waitForCall(std::string_view target,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Records received so far and not yet taken.
    std::size_t backlog() const { return records_.size(); }

    // True when the server ended the WebSocket within the time-out; what it sent before stays readable
    // with next(). A wait that runs out (here or in next()) leaves the client unusable.
    bool waitForClose(std::chrono::milliseconds timeout);

  private:
    // With `fragmented`, a message is cut into the WebSocket layer's own frames of 4 KiB.
    bool write(std::string_view bytes, bool last, bool fragmented);
    bool readFrame(std::chrono::milliseconds timeout);

    std::uint16_t port_;
    std::chrono::milliseconds timeout_;
    boost::asio::io_context ioc_;
    std::optional<boost::beast::websocket::stream<boost::beast::tcp_stream>> ws_;
    boost::beast::flat_buffer buffer_;
    std::string partial_;
    std::deque<boost::json::object> records_;
    std::deque<boost::json::object> skipped_;
    std::string connectionId_;
    int lastStatus_ = 0;
    bool closedByServer_ = false;
    // A wait ran out in the middle of a read, which leaves the WebSocket unusable.
    bool broken_ = false;
};

} // namespace zorvane::chatserver::test
