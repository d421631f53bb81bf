#include "Listener.h"

#include "HttpSession.h"

#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace zorvane::chatserver {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

Listener::Listener(net::io_context& ioc, const Router& router, ConnectionRegistry& registry,
                   const ServerConfig& config)
    : ioc_(ioc), acceptor_(ioc), router_(router), registry_(registry), config_(config) {}

Result<std::uint16_t> Listener::open(const net::ip::address& address, std::uint16_t port) {
    const tcp::endpoint endpoint(address, port);
    beast::error_code ec;
    auto failed = [&](const std::string& what) {
        return Result<std::uint16_t>::failure(ErrorKind::network, what + ": " + ec.message());
    };
    if (acceptor_.open(endpoint.protocol(), ec); ec) return failed("open");
    // A restarted server takes its port back at once instead of waiting out TIME_WAIT.
    if (acceptor_.set_option(net::socket_base::reuse_address(true), ec); ec) return failed("set_option");
    // The address and port name what is taken ("Address already in use") and where.
    const auto where = (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
                       std::to_string(port);
    if (acceptor_.bind(endpoint, ec); ec) return failed("bind to " + where);
    if (acceptor_.listen(net::socket_base::max_listen_connections, ec); ec) return failed("listen");
    const auto bound = acceptor_.local_endpoint(ec);
    if (ec) return failed("local_endpoint");
    return bound.port();
}

void Listener::run() { doAccept(); }

void Listener::stop() {
    stopped_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
}

void Listener::doAccept() {
    acceptor_.async_accept(ioc_, beast::bind_front_handler(&Listener::onAccept, shared_from_this()));
}

void Listener::onAccept(beast::error_code ec, tcp::socket socket) {
    if (stopped_) return; // the socket closes with this handler
    if (!ec) {
        // Replies and hub records are small and go out at once, not after the client's delayed acknowledgement.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(beast::tcp_stream(std::move(socket)), router_, registry_, config_)->start();
    }
    // A failed accept (out of descriptors, a peer that reset) must not stop the server.
    if (acceptor_.is_open()) doAccept();
}

} // namespace zorvane::chatserver
