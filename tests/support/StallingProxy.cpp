/*
 * Implements the proxy on an io_context that runs on its own thread. The accept loop makes one
 * Link per client, connects it to the server, and starts two pumps: up (client to server) and down
 * (server to client). While stalled, the up pump parks the link in waiting_ instead of reading,
 * and stallUp(false) hands the parked links back to the pump. When the server ends, the down pump
 * marks the link serverGone and restarts the up pump so that the client's bytes are drained and
 * dropped. waiting_ and links_ are guarded by mutex_.
 */
#include "support/StallingProxy.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <array>

namespace zorvane::testing {

namespace net = boost::asio;
using net::ip::tcp;

// Two sockets and one 64 KiB buffer per direction; each handler captures the shared_ptr, so a Link
// lives as long as any of its operations is pending.
struct StallingProxy::Link {
    explicit Link(net::io_context& io) : client(io), server(io) {}
    tcp::socket client;
    tcp::socket server;
    std::array<char, 64 * 1024> up{};
    std::array<char, 64 * 1024> down{};
    // True while a client read is outstanding, so that pumpDown does not start a second read on
    // the same socket.
    bool upReading = false;
    // The server closed: the client is told (its FIN after the last bytes), and what it still writes is read
    // and dropped, so that closing here cannot reset the client before it has read the server's last words.
    bool serverGone = false;
    void closeBoth() {
        boost::system::error_code ignored;
        client.close(ignored);
        server.close(ignored);
    }
};

// Port 0 lets the system pick a free port, read back after binding. The first accept is queued
// before the thread runs the loop, and that pending accept keeps run() from returning.
StallingProxy::StallingProxy(std::uint16_t serverPort)
    : acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)), serverPort_(serverPort) {
    port_ = acceptor_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

// Asks the loop thread to close the acceptor and every live link and to drop the parked ones, then
// stops the loop and joins its thread.
StallingProxy::~StallingProxy() {
    net::post(io_, [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        std::lock_guard lock(mutex_);
        for (auto& weak : links_)
            if (auto link = weak.lock()) link->closeBoth();
        waiting_.clear();
    });
    io_.stop();
    thread_.join();
}

// The flag takes effect at the next pumpUp; a read already in flight still completes and goes up.
// The waiting list is swapped out under the lock and pumped outside it, because pumpUp locks
// mutex_ again when it parks a link.
void StallingProxy::stallUp(bool stalled) {
    stalled_ = stalled;
    if (stalled) return;
    net::post(io_, [this] {
        std::vector<std::shared_ptr<Link>> resumed;
        {
            std::lock_guard lock(mutex_);
            resumed.swap(waiting_);
        }
        for (auto& link : resumed)
            pumpUp(link);
    });
}

void StallingProxy::accept() {
    auto link = std::make_shared<Link>(io_);
    acceptor_.async_accept(link->client, [this, link](boost::system::error_code ec) {
        // A failed accept, such as after the acceptor is closed, ends the accept loop.
        if (ec) return;
        {
            std::lock_guard lock(mutex_);
            links_.push_back(link);
        }
        boost::system::error_code connectError;
        // The connect is synchronous on the loop thread; if it fails, the client is closed at
        // once.
        link->server.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), serverPort_), connectError);
        if (connectError)
            link->closeBoth();
        else {
            pumpUp(link);
            pumpDown(link);
        }
        accept();
    });
}

void StallingProxy::pumpUp(const std::shared_ptr<Link>& link) {
    // A link whose server is gone skips the stall, so the client's remaining writes are still read
    // and dropped.
    if (stalled_ && !link->serverGone) {
        std::lock_guard lock(mutex_);
        waiting_.push_back(link);
        return;
    }
    link->upReading = true;
    link->client.async_read_some(
        net::buffer(link->up), [this, link](boost::system::error_code ec, std::size_t n) {
            link->upReading = false;
            // The client finished or failed. Its end is passed on as a half-close to the server,
            // or both sockets close once the server is also gone.
            if (ec) {
                if (link->serverGone) return link->closeBoth();
                boost::system::error_code ignored;
                link->server.shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            if (link->serverGone) return pumpUp(link);
            net::async_write(link->server, net::buffer(link->up.data(), n),
                             [this, link](boost::system::error_code writeError, std::size_t written) {
                                 // A failed write does not stop the pump; the next read on the
                                 // client reports the end.
                                 if (writeError) return pumpUp(link);
                                 bytesUp_ += written;
                                 pumpUp(link);
                             });
        });
}

void StallingProxy::pumpDown(const std::shared_ptr<Link>& link) {
    link->server.async_read_some(
        net::buffer(link->down), [this, link](boost::system::error_code ec, std::size_t n) {
            if (ec) {
                // The down writes run one after another, so the client's FIN follows the server's
                // last bytes. A link that is parked or idle is taken off waiting_ and given a
                // draining read; a read already outstanding sees serverGone when it completes.
                link->serverGone = true;
                boost::system::error_code ignored;
                link->client.shutdown(tcp::socket::shutdown_send, ignored);
                if (!link->upReading) {
                    {
                        std::lock_guard lock(mutex_);
                        std::erase(waiting_, link);
                    }
                    pumpUp(link);
                }
                return;
            }
            net::async_write(link->client, net::buffer(link->down.data(), n),
                             [this, link](boost::system::error_code writeError, std::size_t) {
                                 // A client that cannot be written to ends the link and the down
                                 // pump.
                                 if (writeError) return link->closeBoth();
                                 pumpDown(link);
                             });
        });
}

} // namespace zorvane::testing
