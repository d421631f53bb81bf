/*
 * Wires the chat server's parts together and runs them on a single I/O thread. The constructor
 * builds the state from the seed and the connection registry from two budgets, one for HTTP and
 * one for hub connections. It then installs the REST routes, the hub routes and, if enabled, the
 * control routes on one router. start() binds a loopback listener, opens the data store on its
 * first start and launches the thread that runs the io_context. stop() posts the shutdown onto
 * that context and joins the thread.
 */
#include "ChatServer.h"

#include "Listener.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <cstdio>
#include <exception>

namespace zorvane::chatserver {

namespace net = boost::asio;

// Every later initialiser reads config_, the moved-in copy, rather than the moved-from parameter.
// The hub budget carries a per-token cap and no minimum body rate; the HTTP budget has the
// reverse.
ChatServer::ChatServer(ServerConfig config, ChatSeed seed)
    : config_(std::move(config)), state_(std::move(seed), config_.wallClock, config_), restApi_(state_),
      registry_(ConnectionRegistry::Budget{.total = config_.maxHttpConnections,
                                           .perAddress = config_.maxHttpConnectionsPerAddress,
                                           .reclaimAfter = config_.reclaimIdleAfter,
                                           .minBodyRate = config_.minBodyRate},
                ConnectionRegistry::Budget{.total = config_.maxHubConnections,
                                           .perAddress = config_.maxHubConnectionsPerAddress,
                                           .perToken = config_.maxHubConnectionsPerToken,
                                           .reclaimAfter = config_.reclaimIdleHubAfter},
                config_.admissionClock),
      hub_(state_, registry_, config_, ioc_), controlApi_(state_, hub_, router_) {
    // Routes are installed once, at construction, so a server that is stopped and started again
    // keeps the same router. The control routes exist only if controlEnabled was set at this
    // point.
    restApi_.install(router_);
    hub_.install(router_);
    if (config_.controlEnabled) controlApi_.install(router_);
}

ChatServer::~ChatServer() { stop(); }

std::string ChatServer::baseUrl() const {
    const bool v6 = config_.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + config_.host + "]" : config_.host) + ":" + std::to_string(port_) + "/";
}

Result<std::uint16_t> ChatServer::start(std::uint16_t port) {
    // running() means thread_ is joinable, so a second start before stop() is refused.
    if (running()) return Result<std::uint16_t>::failure(ErrorKind::other, "the server is already running");
    boost::system::error_code ec;
    const auto address = net::ip::make_address(config_.host, ec);
    // make_address parses only literal addresses, so a host name fails here just as a non-loopback
    // address does.
    if (ec || !address.is_loopback()) {
        return Result<std::uint16_t>::failure(ErrorKind::other, "only a loopback address may be served: " + config_.host);
    }
    // storeOpened_ limits the load to the first start, so a restart keeps the in-memory state
    // instead of reloading it from the folder.
    if (!config_.dataDirectory.empty() && !storeOpened_) {
        auto opened = state_.openStore(config_.dataDirectory);
        if (!opened) return opened.error();
        storeOpened_ = true;
    }
    // A previous run() that ran out of work leaves the context stopped, and restart() is needed
    // before it can run again.
    ioc_.restart();
    auto listener = std::make_shared<Listener>(ioc_, router_, registry_, config_);
    auto bound = listener->open(address, port);
    if (!bound) return bound;
    // The bound port and the public base URL are set before the thread starts. For port 0 this is
    // the real port chosen by the listener, so every file URL carries it.
    port_ = *bound;
    state_.setPublicBaseUrl(baseUrl());
    listener_ = std::move(listener);
    // Accept work is queued on ioc_ before the thread exists, so the ioc_.run() below has
    // something to wait on and does not return at once.
    listener_->run();
    // No work guard: once the listener and every connection are closed, run() returns by itself.
    thread_ = std::thread([this] {
        try {
            ioc_.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zorvane-chat-server: I/O thread ended: %s\n", e.what());
        }
    });
    return bound;
}

void ChatServer::stop() {
    if (!running()) return;
    // Shutdown is posted so that it runs on the I/O thread, next to the handlers it cancels. The
    // listener is captured by value, which keeps it alive until the lambda has run, even though
    // listener_ is reset afterwards.
    net::post(ioc_, [listener = listener_, this] {
        listener->stop();
        hub_.shutdown();
        router_.dropParked();
        registry_.closeAll();
    });
    // join returns once run() finds no work left, and the closes posted above bring that about.
    thread_.join();
    // After the join thread_ is no longer joinable, so running() is false, the destructor's stop()
    // returns at once, and start() may be called again.
    listener_.reset();
}

} // namespace zorvane::chatserver
