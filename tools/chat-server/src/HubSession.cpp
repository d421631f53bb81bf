#include "HubSession.h"

#include "ChatHub.h"
#include "HubMessage.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/version.hpp>
#include <boost/beast/websocket/error.hpp>

#include <algorithm>

namespace zorvane::chatserver {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

// The close handshake and the last writes get this long before the socket is simply closed, so that a
// client that stopped reading cannot hold up the server's stop() past a second; on loopback a client that
// reads takes milliseconds.
constexpr auto closeGrace = std::chrono::milliseconds(500);

// A WebSocket message is read in pieces of at most this many bytes, whatever its length: with the frame
// reader's bound on a record, that is all a connection holds of what it is sent.
constexpr std::size_t readPieceBytes = 64 * 1024;

// After refusing a message, the rest of it is read and passed over, so that the client's write completes
// and it reads the close message; a client still writing past this much, or past the time the server's
// configuration gives it, is cut off.
constexpr std::size_t refusedBytesPassedOver = 64 * 1024 * 1024;

} // namespace

HubSession::HubSession(beast::tcp_stream stream, ChatHub& hub, ConnectionRegistry& registry,
                       const ServerConfig& config, std::string connectionId, std::string accessToken)
    : ws_(std::move(stream)), executor_(ws_.get_executor()), hub_(hub), registry_(registry), config_(config),
      connectionId_(std::move(connectionId)), accessToken_(std::move(accessToken)),
      reader_(config.hubMaxMessageBytes), pingTimer_(executor_), timeoutTimer_(executor_),
      closeDeadline_(executor_), faultTimer_(executor_) {}

HubSession::~HubSession() {
    if (attached_) hub_.detach(connectionId_);
    if (ticket_) registry_.remove(*ticket_);
}

void HubSession::start(HttpRequest request, std::uint64_t ticket) {
    ticket_ = ticket;
    registry_.attach(ticket, weak_from_this());
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(5);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "zorvane-chat-server"); }));
    // No limit on a whole message here: past one the WebSocket layer would fail the socket before the
    // close message could go out, and a message is read in pieces anyway, its records bounded by the
    // frame reader.
    ws_.read_message_max(0);
    lastReceived_ = Clock::now();
    armTimeout();
    ws_.async_accept(request, beast::bind_front_handler(&HubSession::onAccept, shared_from_this()));
}

void HubSession::onAccept(beast::error_code ec) {
    if (ec) return abort();
    doRead();
}

void HubSession::send(std::string records) {
    net::dispatch(executor_, [self = shared_from_this(), records = std::move(records)]() mutable {
        self->enqueue(std::move(records));
    });
}

void HubSession::closeWith(std::optional<std::string> error, bool allowReconnect) {
    net::dispatch(executor_, [self = shared_from_this(), error = std::move(error), allowReconnect] {
        // A refused message's rest gets no more time once the server wants the connection gone.
        if (self->closing_) {
            if (self->passingOver_) self->endPassingOver();
            return;
        }
        if (!self->handshaken_) return self->abort();
        self->beginClose(HubMessage::closeRecord(error, allowReconnect));
    });
}

void HubSession::drop() {
    net::dispatch(executor_, [self = shared_from_this()] { self->abort(); });
}

void HubSession::close() { closeWith(std::string("Server is shutting down."), true); }

void HubSession::giveWay() {
    closeWith(std::string("The server is full, and this connection was idle: its place went to a new client."), true);
}

void HubSession::doRead() {
    if (closed_ && !ws_.is_open()) return;
    ws_.async_read_some(buffer_, readPieceBytes,
                        beast::bind_front_handler(&HubSession::onRead, shared_from_this()));
}

void HubSession::onRead(beast::error_code ec, std::size_t bytes) {
    if (ec) {
        // The client went away, closed the WebSocket, or the socket was closed here.
        closing_ = true;
        closed_ = true;
        faultTimer_.cancel();
        pingTimer_.cancel();
        timeoutTimer_.cancel();
        closeDeadline_.cancel();
        if (attached_) {
            attached_ = false;
            hub_.detach(connectionId_);
        }
        return;
    }
    lastReceived_ = Clock::now();
    hub_.noteHeldBytes(buffer_.size() + reader_.pendingBytes());
    const auto text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (passingOver_) {
        passedOver_ += bytes;
        if (passedOver_ > refusedBytesPassedOver) return abort();
        // The deadline set at the close stands: a rest that keeps coming, however slowly, buys no time.
        if (!ws_.is_message_done()) return doRead();
        endPassingOver();
    } else if (!closing_) {
        std::vector<std::string> records;
        const bool fits = reader_.append(text, records);
        for (const auto& record : records) {
            if (closing_) break;
            handleRecord(record);
        }
        if (!fits && !closing_) {
            if (!handshaken_) return abort();
            // The WebSocket close waits for the end of the refused message: closed now, the client would
            // meet a broken pipe in the middle of its write before it read why.
            passingOver_ = !ws_.is_message_done();
            if (config_.hubRefusesWithTooBigClose) {
                closeCode_ = websocket::close_code::too_big;
                beginClose(std::nullopt);
            } else {
                beginClose(HubMessage::closeRecord(
                    std::string("Connection closed with an error. The message exceeds the maximum size of ") +
                        std::to_string(config_.hubMaxMessageBytes) + " bytes.",
                    false));
            }
        }
    }
    doRead();
}

void HubSession::handleRecord(std::string_view record) {
    if (handshaken_) return handleMessage(record);
    std::string problem;
    if (!HubMessage::acceptsHandshake(record, problem)) {
        // A failed handshake is answered with its reason and the connection ends; no close message.
        enqueue(HubMessage::handshakeReply(problem));
        return beginClose(std::nullopt);
    }
    handshaken_ = true;
    // Attached before the reply leaves, so that a client that has its reply is already reachable.
    attached_ = true;
    hub_.attach(shared_from_this());
    enqueue(HubMessage::handshakeReply());
    armPing();
    armTimeout();
    hub_.connectionFaults().countHandshake();
    if (const auto delay = hub_.connectionFaults().closeDelay()) {
        faultTimer_.expires_after(*delay);
        faultTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->abort();
        });
    }
}

void HubSession::runInvocation(const HubMessage& message, bool released) {
    auto outcome = hub_.invoke(*this, message, released);
    if (outcome.held || !message.invocationId) return;
    if (outcome.error) {
        enqueue(HubMessage::completionRecord(*message.invocationId, std::nullopt, *outcome.error));
    } else {
        enqueue(HubMessage::completionRecord(*message.invocationId, outcome.result));
    }
}

void HubSession::runReleased(HubMessage invocation) {
    boost::asio::post(executor_, [self = shared_from_this(), invocation = std::move(invocation)] {
        self->runInvocation(invocation, true);
    });
}

void HubSession::handleMessage(std::string_view record) {
    std::string problem;
    const auto message = HubMessage::parse(record, problem);
    if (!message) {
        return beginClose(HubMessage::closeRecord("Connection closed with an error. " + problem, false));
    }
    // Anything but a ping is a sign of use: a joined connection that sends only pings may give way.
    if (message->type != HubMessage::ping && ticket_) registry_.markActive(*ticket_, false);
    switch (message->type) {
    case HubMessage::invocation: {
        if (message->hasStreams) {
            if (message->invocationId) {
                enqueue(HubMessage::completionRecord(*message->invocationId, std::nullopt,
                                                     "Client streaming is not supported by this hub."));
            }
            return;
        }
        return runInvocation(*message);
    }
    case HubMessage::streamInvocation:
        if (message->invocationId) {
            enqueue(HubMessage::completionRecord(*message->invocationId, std::nullopt,
                                                 "Streaming methods are not supported by this hub."));
        }
        return;
    case HubMessage::ping:
    case HubMessage::cancelInvocation:
    case HubMessage::streamItem:
    case HubMessage::completion:
        // Nothing streams and the server never invokes with an id, so these need no answer.
        return;
    case HubMessage::close:
        // The client is leaving: no close message back, just the WebSocket close.
        return beginClose(std::nullopt);
    default:
        return beginClose(HubMessage::closeRecord(
            "Connection closed with an error. Unknown message type " + std::to_string(message->type) + ".", false));
    }
}

void HubSession::enqueue(std::string records, bool evenWhileClosing) {
    if (closed_ || (closing_ && !evenWhileClosing)) return;
    if (queuedBytes_ + records.size() > config_.hubMaxQueuedBytes) return abort();
    queuedBytes_ += records.size();
    queue_.push_back(std::move(records));
    if (!writing_) doWrite();
}

void HubSession::doWrite() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()), beast::bind_front_handler(&HubSession::onWrite, shared_from_this()));
}

void HubSession::onWrite(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) return abort();
    queuedBytes_ -= queue_.front().size();
    queue_.pop_front();
    if (!queue_.empty()) return doWrite();
    if (closing_) finishClose();
}

void HubSession::beginClose(std::optional<std::string> closeRecord) {
    if (closing_) return;
    closing_ = true;
    faultTimer_.cancel();
    pingTimer_.cancel();
    timeoutTimer_.cancel();
    armCloseDeadline(passingOver_ ? config_.hubRefusedMessageGrace : closeGrace);
    if (closeRecord) enqueue(std::move(*closeRecord), true);
    if (!writing_ && queue_.empty()) finishClose();
}

void HubSession::endPassingOver() {
    passingOver_ = false;
    // What is left is the close handshake, which gets no longer than it would have alone: a stop is not held
    // up by a client that keeps writing.
    if (closeDeadline_.expiry() > Clock::now() + closeGrace) armCloseDeadline(closeGrace);
    if (!writing_ && queue_.empty()) finishClose();
}

void HubSession::armCloseDeadline(Clock::duration grace) {
    closeDeadline_.expires_after(grace);
    closeDeadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->abort();
    });
}

void HubSession::finishClose() {
    if (closed_ || passingOver_) return;
    closed_ = true;
    ws_.async_close(closeCode_, [self = shared_from_this()](beast::error_code) {
        // The pending read ends with the close; the deadline is no longer needed.
        self->closeDeadline_.cancel();
    });
}

void HubSession::abort() {
    closing_ = true;
    passingOver_ = false;
    closed_ = true;
    faultTimer_.cancel();
    pingTimer_.cancel();
    timeoutTimer_.cancel();
    closeDeadline_.cancel();
    beast::get_lowest_layer(ws_).close();
}

void HubSession::armPing() {
    pingTimer_.expires_after(config_.hubKeepAliveInterval);
    pingTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->closing_) return;
        self->enqueue(HubMessage::pingRecord());
        self->armPing();
    });
}

void HubSession::armTimeout() {
    const auto limit = handshaken_ ? config_.hubClientTimeout : config_.hubHandshakeTimeout;
    timeoutTimer_.expires_at(lastReceived_ + limit);
    timeoutTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->closing_) return;
        const auto limit = self->handshaken_ ? self->config_.hubClientTimeout : self->config_.hubHandshakeTimeout;
        if (Clock::now() < self->lastReceived_ + limit) return self->armTimeout();
        if (!self->handshaken_) return self->abort();
        self->beginClose(HubMessage::closeRecord(
            std::string("Server timeout elapsed without receiving a message from the client."), false));
    });
}

} // namespace zorvane::chatserver
