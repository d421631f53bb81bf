#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvane::testing {

// A TCP proxy on 127.0.0.1 (a free port) in front of a server on another loopback port, for tests of a way up
// that stalls: while stalled, what clients write is held (not read from them), while what the server writes
// still comes down, and a server that closes is passed on to the client. Healed, what was held goes up again
// where the server's side of that connection is still open. Every connection is forwarded as it comes; the
// proxy runs on a thread of its own and stops with the object.
class StallingProxy {
  public:
    explicit StallingProxy(std::uint16_t serverPort);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    std::uint16_t port() const { return port_; }
    void stallUp(bool stalled);
    // Bytes clients wrote that went up to the server, all connections together.
    std::size_t bytesUp() const { return bytesUp_.load(); }

  private:
    struct Link;
    void accept();
    void pumpUp(const std::shared_ptr<Link>& link);
    void pumpDown(const std::shared_ptr<Link>& link);

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t serverPort_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stalled_{false};
    std::atomic<std::size_t> bytesUp_{0};
    std::mutex mutex_;
    // Links whose way up waits for the stall to end.
    std::vector<std::shared_ptr<Link>> waiting_;
    std::vector<std::weak_ptr<Link>> links_;
    std::thread thread_;
};

} // namespace zorvane::testing
