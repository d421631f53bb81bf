#pragma once

#include "ConnectionRegistry.h"
#include "Router.h"
#include "ServerConfig.h"

#include "platform/foundation/Result.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

namespace zorvane::chatserver {

// Accepts connections on the server's address and starts an HttpSession for each.
class Listener : public std::enable_shared_from_this<Listener> {
  public:
    Listener(boost::asio::io_context& ioc, const Router& router, ConnectionRegistry& registry,
             const ServerConfig& config);

    // Binds and listens; the port actually bound (a free one for port 0).
    Result<std::uint16_t> open(const boost::asio::ip::address& address, std::uint16_t port);
    void run();
    // Runs on the I/O thread: stops accepting; a connection accepted just before is dropped.
    void stop();

  private:
    void doAccept();
    void onAccept(boost::beast::error_code ec, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    const Router& router_;
    ConnectionRegistry& registry_;
    const ServerConfig& config_;
    bool stopped_ = false;
};

} // namespace zorvane::chatserver
