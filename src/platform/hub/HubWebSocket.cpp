#include "platform/hub/HubWebSocket.h"

#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubTls.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <type_traits>

namespace zorvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr auto noThrow = asio::as_tuple(asio::use_awaitable);

// Bounds the closing handshake with a peer that never answers; the opening one is bounded by the
// connection's handshake timeout on the main loop's clock alone.
constexpr auto closeHandshakeLimit = std::chrono::seconds(5);

// What is still read after the server refused a write, before the end is reported as that refusal.
constexpr std::size_t readAfterRefusalLimit = 1024 * 1024;

Error networkError(std::string_view what, const boost::system::error_code& ec) {
    return Error{ErrorKind::network, std::string(what) + ": " + ec.message()};
}

// The server took the connection and did not upgrade it: answered with another status (a 401 is a token the
// hub does not accept), or closed it without an answer.
Error upgradeFailure(const boost::system::error_code& ec, const websocket::response_type& reply) {
    if (ec == websocket::error::upgrade_declined && reply.result_int() != 0)
        return Error{ErrorKind::http, "The WebSocket upgrade was answered with status " +
                                          std::to_string(reply.result_int()) + "."};
    if (ec == beast::http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset)
        return Error{ErrorKind::network,
                     "The server closed the connection without answering the WebSocket upgrade."};
    return networkError("The WebSocket upgrade failed", ec);
}

using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

// A peer that refused what we write: it closed or reset the connection.
bool refusedByPeer(const boost::system::error_code& ec) {
    return ec == asio::error::broken_pipe || ec == asio::error::not_connected ||
           ec == asio::error::connection_reset;
}

// Under the WebSocket: a write the peer refused completes as if sent, the refusal kept. The WebSocket layer
// would otherwise fail the stream at once, and its pending read with it, losing what the server sent before
// it closed: a server that closes on a message it will not take says why first.
template <class Next> class RefusalKeepingStream {
  public:
    using executor_type = typename Next::executor_type;

    template <class... Args>
    explicit RefusalKeepingStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }
    const std::optional<boost::system::error_code>& refusal() const { return refusal_; }

    template <class Buffers, class Handler> auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler> auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return asio::async_initiate<Handler, void(boost::system::error_code, std::size_t)>(
            [this](auto completion, const Buffers& buffers) {
                const auto size = asio::buffer_size(buffers);
                next_.async_write_some(
                    buffers, [this, size, completion = std::move(completion)](boost::system::error_code ec,
                                                                              std::size_t written) mutable {
                        if (ec && refusedByPeer(ec)) {
                            if (!refusal_) refusal_ = ec;
                            ec = {};
                            written = size;
                        }
                        std::move(completion)(ec, written);
                    });
            },
            handler, buffers);
    }

  private:
    Next next_;
    std::optional<boost::system::error_code> refusal_;
};

template <class Next, class Handler>
void async_teardown(beast::role_type role, RefusalKeepingStream<Next>& stream, Handler&& handler) {
    using websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <class Next>
void teardown(beast::role_type role, RefusalKeepingStream<Next>& stream, boost::system::error_code& ec) {
    using websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

// One implementation for both schemes; only construction and the TLS handshake differ.
template <class Stream> class BeastHubWebSocket final : public HubWebSocket,
                                                        public std::enable_shared_from_this<BeastHubWebSocket<Stream>> {
  public:
    static constexpr bool secure = std::is_same_v<Stream, SecureStream>;

    BeastHubWebSocket(asio::io_context& context, HubEndpoint endpoint)
        : context_(context), endpoint_(std::move(endpoint)), resolver_(context), ws_(makeStream(context)) {
        // Messages are read in pieces, whatever their length: what is kept of them is the reader's limit.
        ws_.read_message_max(0);
    }

    void open(std::string accessToken, Callbacks callbacks) override {
        callbacks_ = std::move(callbacks);
        auto self = this->shared_from_this();
        asio::co_spawn(context_, run(std::move(accessToken)), [self](std::exception_ptr failure) {
            if (failure) self->fail(Error{ErrorKind::other, "The WebSocket failed unexpectedly."});
        });
    }

    void send(std::string text) override {
        if (closing_ || ended_) return;
        outbox_.push_back(std::move(text));
        if (open_ && !writing_) startWriting();
    }

    void close() override {
        if (closing_) return;
        closing_ = true;
        resolver_.cancel();
        if (!open_ || ended_) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        // With a write in flight the writer sends the close frame once it is done.
        if (!writing_) startClosing();
    }

  private:
    static websocket::stream<RefusalKeepingStream<Stream>> makeStream(asio::io_context& context) {
        if constexpr (secure) {
            return websocket::stream<RefusalKeepingStream<Stream>>(context, HubTls::clientContext());
        } else {
            return websocket::stream<RefusalKeepingStream<Stream>>(context);
        }
    }

    asio::awaitable<void> run(std::string accessToken) {
        auto [resolveError, addresses] = co_await resolver_.async_resolve(endpoint_.host, endpoint_.port, noThrow);
        if (closing_) co_return;
        if (resolveError) co_return fail(networkError(HubConnectionInterface::cannotResolve, resolveError));
        auto& lowest = beast::get_lowest_layer(ws_);
        auto [connectError, connected] = co_await lowest.async_connect(addresses, noThrow);
        if (closing_) co_return;
        if (connectError) co_return fail(networkError(HubConnectionInterface::cannotConnect, connectError));
        // Hub messages are small and answered at once: without this, each one sent while the previous is
        // unacknowledged waits for the peer's delayed acknowledgement (tens of milliseconds).
        beast::error_code noDelayError;
        lowest.socket().set_option(asio::ip::tcp::no_delay(true), noDelayError);
        if constexpr (secure) {
            if (auto prepared =
                    HubTls::prepare(ws_.next_layer().next_layer().native_handle(), endpoint_.host);
                !prepared)
                co_return fail(prepared.error());
            auto [tlsError] = co_await ws_.next_layer().next_layer().async_handshake(
                asio::ssl::stream_base::client, noThrow);
            if (closing_) co_return;
            if (tlsError) co_return fail(networkError("TLS handshake failed", tlsError));
        }
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = websocket::stream_base::none();
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false; // the hub protocol has its own pings
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator([token = std::move(accessToken)](websocket::request_type& request) {
            request.set(beast::http::field::user_agent, "Zorvane");
            if (!token.empty()) request.set(beast::http::field::authorization, "Bearer " + token);
        }));
        ws_.text(true);
        websocket::response_type upgrade;
        auto [upgradeError] =
            co_await ws_.async_handshake(upgrade, endpoint_.hostHeader, endpoint_.target, noThrow);
        if (closing_) co_return;
        if (upgradeError) co_return fail(upgradeFailure(upgradeError, upgrade));
        timeouts.handshake_timeout = closeHandshakeLimit;
        ws_.set_option(timeouts);

        open_ = true;
        callbacks_.opened(Result<void>::success());
        if (closing_) co_return;
        if (!outbox_.empty() && !writing_) startWriting();

        beast::flat_buffer buffer;
        std::size_t readAfterRefusal = 0;
        for (;;) {
            auto [readError, size] = co_await ws_.async_read_some(buffer, readPieceSize, noThrow);
            if (closing_ || ended_) co_return;
            // After a refused write, only what the server sent before it closed is still read, and no more
            // than a bound of it: then the end is the refused write's.
            if (const auto& refusal = ws_.next_layer().refusal()) {
                readAfterRefusal += size;
                if ((readError && readError != websocket::error::closed) ||
                    readAfterRefusal > readAfterRefusalLimit)
                    co_return fail(networkError("Cannot send on the WebSocket", *refusal));
            }
            if (readError) {
                if (readError == websocket::error::closed) {
                    const auto reason = ws_.reason();
                    std::string text = std::string(HubConnectionInterface::webSocketClosedByServer) +
                                       std::to_string(reason.code) + ")";
                    co_return fail(Error{ErrorKind::network, text + "."});
                }
                co_return fail(networkError("The WebSocket connection was lost", readError));
            }
            const auto piece = buffer.data();
            callbacks_.received(std::string_view(static_cast<const char*>(piece.data()), piece.size()));
            buffer.consume(buffer.size());
            if (closing_ || ended_) co_return;
        }
    }

    void startWriting() {
        writing_ = true;
        auto self = this->shared_from_this();
        asio::co_spawn(context_, write(), [self](std::exception_ptr failure) {
            if (failure) self->writing_ = false;
        });
    }

    asio::awaitable<void> write() {
        while (!outbox_.empty() && !ended_) {
            auto [writeError, written] = co_await ws_.async_write(asio::buffer(outbox_.front()), noThrow);
            if (writeError) {
                writing_ = false;
                if (!closing_) fail(networkError("Cannot send on the WebSocket", writeError));
                co_return;
            }
            outbox_.pop_front();
        }
        writing_ = false;
        if (closing_ && !ended_) startClosing();
    }

    void startClosing() {
        auto self = this->shared_from_this();
        // The handle is a parameter, not a capture: a coroutine lambda's captures die with the lambda.
        asio::co_spawn(
            context_,
            [](std::shared_ptr<BeastHubWebSocket> self) -> asio::awaitable<void> {
                co_await self->ws_.async_close(websocket::close_code::normal, noThrow);
                boost::system::error_code ignored;
                beast::get_lowest_layer(self->ws_).socket().close(ignored);
            }(self),
            asio::detached);
    }

    void fail(Error error) {
        if (closing_ || ended_) return;
        ended_ = true;
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (open_) {
            callbacks_.lost(std::move(error));
        } else {
            callbacks_.opened(std::move(error));
        }
    }

    asio::io_context& context_;
    HubEndpoint endpoint_;
    asio::ip::tcp::resolver resolver_;
    websocket::stream<RefusalKeepingStream<Stream>> ws_;
    Callbacks callbacks_;
    std::deque<std::string> outbox_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool ended_ = false;
};

} // namespace

std::shared_ptr<HubWebSocket> HubWebSocket::make(asio::io_context& context, const HubEndpoint& endpoint) {
    if (endpoint.secure) return std::make_shared<BeastHubWebSocket<SecureStream>>(context, endpoint);
    return std::make_shared<BeastHubWebSocket<PlainStream>>(context, endpoint);
}

} // namespace zorvane
