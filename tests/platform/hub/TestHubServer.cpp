/*
 * Plays the hub server for the client's tests over loopback. Each accepted TCP connection reads
 * one HTTP request: a WebSocket upgrade becomes a Session that answers the hub handshake and
 * records later messages, and any other request is logged and, for negotiate targets, answered.
 * Sockets, sessions and coroutines all run on context_ on the server's own thread. Public methods
 * either lock mutex_ to read or change the shared settings and counters, or post work onto that
 * thread. Settings such as the handshake mode and the refusal limit are read when they are needed,
 * so a change affects only later handshakes and reads.
 */
#include "TestHubServer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <future>

namespace zorvane::hubtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
// Completion errors come back as values to check, not as exceptions, so a closed socket simply
// ends a coroutine's loop.
constexpr auto noThrow = asio::as_tuple(asio::use_awaitable);
// The record separator that ends every message of the JSON hub protocol.
constexpr char separator = '\x1e';
} // namespace

// One accepted WebSocket: reads the client's handshake and messages, writes queued frames in order.
class TestHubServer::Session : public std::enable_shared_from_this<Session> {
  public:
    Session(TestHubServer& server, tcp::socket socket) : server_(server), ws_(std::move(socket)) {
        // Runs on the server's thread as control frames are read, but pongs() reads the count from
        // the test's thread, hence the lock.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind != websocket::frame_type::pong) return;
            std::lock_guard lock(server_.mutex_);
            ++server_.pongs_;
        });
    }

    websocket::stream<beast::tcp_stream>& ws() { return ws_; }

    // An empty entry of the outbox is a WebSocket ping, in its turn among the frames.
    void send(std::string bytes) {
        outbox_.push_back(std::move(bytes));
        // Only one writer coroutine runs at a time; frames queued while it writes are taken up by
        // its loop, in order.
        if (writing_) return;
        writing_ = true;
        // The shared pointer keeps the session alive while a write is pending, even after
        // sessions_ has let it go.
        asio::co_spawn(ws_.get_executor(), [](std::shared_ptr<Session> self) -> asio::awaitable<void> {
            while (!self->outbox_.empty()) {
                if (self->outbox_.front().empty()) {
                    auto [error] = co_await self->ws_.async_ping({}, noThrow);
                    // On any write or ping error the loop stops, the queue is cleared and writing_
                    // is reset, so the next send starts a fresh writer.
                    if (error) break;
                    self->outbox_.pop_front();
                    continue;
                }
                self->ws_.text(true);
                auto [error, n] = co_await self->ws_.async_write(asio::buffer(self->outbox_.front()), noThrow);
                if (error) break;
                self->outbox_.pop_front();
            }
            self->outbox_.clear();
            self->writing_ = false;
        }(shared_from_this()), asio::detached);
    }

    // A refusal waiting goes on.
    void release() { gate_.cancel(); }

    // Closes the TCP socket under the WebSocket without a close frame, so pending reads and writes
    // end with errors; errors are ignored because the socket may already be closed.
    void drop() {
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    asio::awaitable<void> run() {
        beast::flat_buffer buffer;
        std::string pending;
        bool handshaken = false;
        std::size_t messageBytes = 0;
        for (;;) {
            auto [error, n] = co_await ws_.async_read_some(buffer, 64 * 1024, noThrow);
            if (error) co_return;
            // Counts the bytes of a WebSocket message still incomplete; a read that finishes a
            // message resets the count to 0.
            messageBytes = ws_.is_message_done() ? 0 : messageBytes + n;
            std::size_t refuseOver = 0;
            std::string refusal;
            {
                // Settings are copied under the lock so the rest of the read can use them without
                // holding it.
                std::lock_guard lock(server_.mutex_);
                refuseOver = server_.refuseOver_;
                refusal = server_.refusal_;
                if (refuseOver != 0 && messageBytes > refuseOver) ++server_.overLimit_;
            }
            if (refuseOver != 0 && messageBytes > refuseOver) {
                // A timer that never expires serves as a gate that only release() opens by
                // cancelling it. Until then nothing more is read, so the client's writes can back
                // up.
                gate_.expires_at(asio::steady_timer::time_point::max());
                co_await gate_.async_wait(noThrow);
                ws_.text(true);
                if (!refusal.empty()) co_await ws_.async_write(asio::buffer(refusal), noThrow);
                drop();
                std::lock_guard lock(server_.mutex_);
                ++server_.refusalsCut_;
                // Wakes releaseRefusal(), which waits until every over-limit message it counted
                // has been cut.
                server_.refusalCut_.notify_all();
                co_return;
            }
            // Text is gathered across frames and split on separators, so one message can span
            // frames and one frame can hold several; an unfinished tail waits in pending.
            pending += beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            for (auto end = pending.find(separator); end != std::string::npos; end = pending.find(separator)) {
                std::string message = pending.substr(0, end);
                pending.erase(0, end + 1);
                // The first complete message on a connection is the handshake; all later ones are
                // recorded as hub messages.
                if (!handshaken) {
                    handshaken = true;
                    answerHandshake(std::move(message));
                } else {
                    std::lock_guard lock(server_.mutex_);
                    server_.messages_.push_back(std::move(message));
                }
            }
        }
    }

  private:
    void answerHandshake(std::string request) {
        Handshake mode;
        std::string appended;
        {
            std::lock_guard lock(server_.mutex_);
            server_.handshakes_.push_back(std::move(request));
            mode = server_.handshake_;
            appended = server_.appended_;
        }
        // accept answers with an empty object, plus any appended text in the same frame; refuse
        // answers with an error record; silent sends nothing.
        if (mode == Handshake::accept) send(std::string("{}") + separator + appended);
        if (mode == Handshake::refuse) send(std::string(R"({"error":"Requested protocol 'json' is not available."})") + separator);
    }

    TestHubServer& server_;
    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer gate_{ws_.get_executor()};
    std::deque<std::string> outbox_;
    bool writing_ = false;
};

TestHubServer::TestHubServer() : acceptor_(context_) {
    // Port 0 lets the system pick a free port, which is then read back for url().
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // The first accept is queued before the thread starts, so run() has work and keeps going until
    // the acceptor is closed or the context is stopped.
    accept();
    thread_ = std::thread([this] { context_.run(); });
}

TestHubServer::~TestHubServer() {
    stop();
}

void TestHubServer::stop() {
    // A second call, such as from the destructor after an explicit stop(), finds the thread
    // already joined and returns.
    if (!thread_.joinable()) return;
    // The acceptor and sessions are touched only on the server's thread, so the shutdown is posted
    // there and the caller joins the thread.
    asio::post(context_, [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        for (auto& session : sessions_)
            session->drop();
        sessions_.clear();
        context_.stop();
    });
    thread_.join();
}

std::string TestHubServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

TestHubServer::Reply TestHubServer::acceptingReply(int n) {
    const std::string id = std::to_string(n);
    // For n = 2 this gives connection id "conn-2" and token "token-2", offering only the
    // WebSockets transport.
    return Reply{200, R"({"connectionId":"conn-)" + id + R"(","connectionToken":"token-)" + id +
                          R"(","negotiateVersion":1,"availableTransports":[{"transport":"WebSockets","transferFormats":["Text","Binary"]}]})"};
}

void TestHubServer::setNegotiate(NegotiateHandler handler) {
    std::lock_guard lock(mutex_);
    negotiate_ = std::move(handler);
}

void TestHubServer::setHandshake(Handshake handshake, std::string appended) {
    std::lock_guard lock(mutex_);
    handshake_ = handshake;
    appended_ = std::move(appended);
}

void TestHubServer::sendFrame(std::string bytes) {
    asio::post(context_, [this, bytes = std::move(bytes)]() mutable {
        // Goes only to the newest session; with no session the bytes are dropped.
        if (!sessions_.empty()) sessions_.back()->send(std::move(bytes));
    });
}

void TestHubServer::sendPing() { sendFrame({}); }

int TestHubServer::pongs() const {
    std::lock_guard lock(mutex_);
    return pongs_;
}

void TestHubServer::refuseMessagesOver(std::size_t bytes, std::string record) {
    std::lock_guard lock(mutex_);
    refuseOver_ = bytes;
    refusal_ = std::move(record);
}

int TestHubServer::messagesOverLimit() const {
    std::lock_guard lock(mutex_);
    return overLimit_;
}

bool TestHubServer::releaseRefusal(double realSeconds) {
    asio::post(context_, [this] {
        for (auto& session : sessions_)
            session->release();
    });
    std::unique_lock lock(mutex_);
    // Returns whether the count of refusals cut caught up with the count of over-limit messages
    // before the wait ran out; for two refused connections, both must be cut.
    return refusalCut_.wait_for(lock, std::chrono::duration<double>(realSeconds),
                                [this] { return refusalsCut_ == overLimit_; });
}

void TestHubServer::dropConnections() {
    std::promise<void> done;
    // done lives on this stack frame, which stays alive because the caller waits for the posted
    // work to finish.
    asio::post(context_, [this, &done] {
        for (auto& session : sessions_)
            session->drop();
        sessions_.clear();
        done.set_value();
    });
    done.get_future().wait();
}

std::vector<TestHubServer::Request> TestHubServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int TestHubServer::negotiateCount() const {
    std::lock_guard lock(mutex_);
    return negotiateCount_;
}

int TestHubServer::webSocketCount() const {
    std::lock_guard lock(mutex_);
    int count = 0;
    // Upgrade requests are recorded before the WebSocket accept, so a failed accept still counts.
    for (const auto& request : requests_)
        count += request.webSocket ? 1 : 0;
    return count;
}

std::vector<std::string> TestHubServer::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> TestHubServer::handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

void TestHubServer::accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        // An error, such as the acceptor being closed by stop(), ends the accept loop.
        if (error) return;
        serve(std::move(socket));
        accept();
    });
}

void TestHubServer::serve(tcp::socket socket) {
    asio::co_spawn(
        context_,
        [](TestHubServer* server, tcp::socket socket) -> asio::awaitable<void> {
            beast::tcp_stream stream(std::move(socket));
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            auto [readError, n] = co_await http::async_read(stream, buffer, request, noThrow);
            if (readError) co_return;
            Request seen{std::string(request.method_string()), std::string(request.target()),
                         std::string(request[http::field::authorization]), websocket::is_upgrade(request)};
            if (seen.webSocket) {
                {
                    std::lock_guard lock(server->mutex_);
                    // Recorded before the accept, which reuses the request already read from the
                    // stream.
                    server->requests_.push_back(seen);
                }
                auto session = std::make_shared<Session>(*server, stream.release_socket());
                auto [acceptError] = co_await session->ws().async_accept(request, noThrow);
                if (acceptError) co_return;
                // A session joins sessions_ only after a successful accept, and run() keeps the
                // coroutine alive until a read fails.
                server->sessions_.push_back(session);
                co_await session->run();
                co_return;
            }
            // Requests that are neither an upgrade nor a negotiate get a 404 with an empty object.
            Reply reply{404, "{}"};
            {
                std::lock_guard lock(server->mutex_);
                server->requests_.push_back(seen);
                if (seen.target.find("/negotiate") != std::string::npos) {
                    const int count = ++server->negotiateCount_;
                    // The handler runs with mutex_ held, so it must not call this server's locking
                    // accessors. The count starts at 1 for the first negotiate.
                    reply = server->negotiate_ ? server->negotiate_(seen, count) : acceptingReply(count);
                }
            }
            http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
            response.set(http::field::content_type, "application/json");
            response.body() = reply.body;
            // Each plain HTTP connection serves one request and is then shut down.
            response.keep_alive(false);
            response.prepare_payload();
            co_await http::async_write(stream, response, noThrow);
            boost::system::error_code ignored;
            stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        }(this, std::move(socket)),
        asio::detached);
}

} // namespace zorvane::hubtest
