#pragma once

#include "Connection.h"
#include "ConnectionRegistry.h"
#include "HttpTypes.h"
#include "Router.h"
#include "ServerConfig.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zorvane::chatserver {

// One HTTP/1.1 connection: reads requests one after another (keep-alive), answers each through the
// router, and hands the connection to the router's upgrade handler on a WebSocket upgrade. Owned by its
// pending operations (shared_from_this), as in Beast's asynchronous server examples.
class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(boost::beast::tcp_stream stream, const Router& router, ConnectionRegistry& registry,
                const ServerConfig& config);
    ~HttpSession() override;

    // Registers with the registry and starts reading; a full registry closes the connection at once.
    void start();
    void close() override;

  private:
    void doRead();
    void onHeader(boost::beast::error_code ec, std::size_t bytes);
    // Reads the body piece by piece, so that the registry can tell one that arrives too slowly.
    void readBody();
    void onBody(boost::beast::error_code ec, std::size_t bytes);
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    // Handles the request and sends its answer, now or when the router releases it.
    void answer(const HttpRequest& request);
    void send(HttpReply reply);
    void onWrite(bool closeAfter, boost::beast::error_code ec, std::size_t bytes);
    void refuse(boost::beast::http::status status);
    // 413 for a body over the body limit, saying so and naming the limit.
    void refuseBody();
    void shutdownSend();

    boost::beast::tcp_stream stream_;
    // Kept apart from the stream, which moves away on an upgrade while close() may still be called.
    boost::beast::tcp_stream::executor_type executor_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::optional<HttpReply> response_;
    const Router& router_;
    ConnectionRegistry& registry_;
    const ServerConfig& config_;
    std::optional<std::uint64_t> ticket_;
    // Of the current request's body.
    std::size_t bodyReceived_ = 0;
    // The client's address, for its share of the connection budgets.
    std::string address_;
    bool closed_ = false;
    bool handedOver_ = false;
};

} // namespace zorvane::chatserver
