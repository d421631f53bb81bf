#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zorvane::testing {

// An HTTP server on 127.0.0.1 (a free port) for transfer tests. One request per connection; the path
// picks the reply:
//   /json 200 JSON · /fragment 200 bare JSON text · /401 · /500 · /html · /empty (200, no body)
//   /latin1 (charset=iso-8859-1) · /truncated (Content-Length 100, 10 bytes, close) · /slow (never answers)
//   /close (closes without a reply) · /large and /large-stream (4096 bytes, sized and chunked)
//   /redirect → /json · /redirect-ftp → ftp:// · /redirect-loop → itself
//   /protected: 401 unless "Authorization: Bearer fresh", then 200 JSON
// Anything else: 200 {"ok":true}. Bytes that are no HTTP request (a TLS greeting) are answered 400, as an
// HTTP server does. Every request is recorded before it is answered. A scripted reply may
// keep its connection open for the next request (`keepAlive`).
// A test can script the reply for a path prefix (`script`); scripted prefixes are looked at first, the
// longest matching one wins.
class LoopbackServer {
  public:
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // lower-case names
        std::string body;
    };

    struct Scripted {
        enum class Behaviour {
            reply,
            // Never answers; the connection stays open until the server stops.
            hold,
            // Closes the connection without a reply.
            close,
            // Sends the status and headers announcing 100 more bytes than `body`, then `body`, then closes.
            truncate,
            // Sends the status and headers without a length, then `body` over and over until the client goes.
            endless,
            // Accepts a WebSocket upgrade, then says nothing; the connection stays open until the server
            // stops.
            upgradeThenHold,
            // Sends `body` as it is, no status line or headers before it, then closes: something that is no
            // HTTP server.
            raw,
        };
        Behaviour behaviour = Behaviour::reply;
        unsigned status = 200;
        // Left out when empty.
        std::string contentType = "application/json";
        std::string body;
        // For `reply`: the connection stays open and its next request is served like any other.
        bool keepAlive = false;
    };
    using Responder = std::function<Scripted(const Request&)>;

    static constexpr std::size_t largeBodySize = 4096;
    // 2,000 bytes of a fixed seed: what the port of something that is no HTTP server may answer (`raw`).
    static std::string randomBytes();

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(std::string_view target) const;
    // Scripts the reply to every later request whose path begins with `pathPrefix`. Safe while serving.
    void script(std::string pathPrefix, Scripted reply);
    void script(std::string pathPrefix, Responder responder);
    std::vector<Request> requests() const;
    std::size_t requestCount() const;

  private:
    friend struct LoopbackConnection;
    void record(Request request);
    std::optional<Responder> responderFor(std::string_view path) const;

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::map<std::string, Responder> scripts_;
    std::thread thread_;
};

} // namespace zorvane::testing
