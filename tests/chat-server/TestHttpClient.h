#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/verb.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver::test {

// What came back for one request.
struct TestHttpReply {
    int status = 0;
    std::string contentType;
    std::string body;
};

// A small HTTP/1.1 client for the server under test: 127.0.0.1 only, one keep-alive connection, every
// operation bounded by a time-out so that a stuck server fails the test instead of hanging it.
class TestHttpClient {
  public:
    explicit TestHttpClient(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Absent when the request could not be sent or no reply arrived.
    std::optional<TestHttpReply> request(boost::beast::http::verb method, std::string_view target,
                                         std::string_view token = {}, std::string body = {},
                                         std::string_view authorization = {});
    std::optional<TestHttpReply> get(std::string_view target, std::string_view token = {}) {
        return request(boost::beast::http::verb::get, target, token);
    }
    std::optional<TestHttpReply> post(std::string_view target, std::string body, std::string_view token) {
        return request(boost::beast::http::verb::post, target, token, std::move(body));
    }

  private:
    bool connect();

    std::uint16_t port_;
    std::chrono::milliseconds timeout_;
    boost::asio::io_context ioc_;
    std::optional<boost::beast::tcp_stream> stream_;
};

// A bare TCP connection for what a well-behaved client never does: half a request, an oversized one,
// or nothing at all.
class RawConnection {
  public:
    explicit RawConnection(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    bool connected() const { return connected_; }
    bool send(std::string_view bytes);

    struct Received {
        std::string bytes;
        // The peer closed (end of stream or reset) rather than the time-out running out.
        bool closedByPeer = false;
    };
    // Reads until the peer closes or the time-out passes.
    Received readUntilClosed();

  private:
    std::chrono::milliseconds timeout_;
    boost::asio::io_context ioc_;
    boost::beast::tcp_stream stream_;
    bool connected_ = false;
};

// Percent-encodes a query value.
std::string queryValue(std::string_view text);

} // namespace zorvane::chatserver::test
