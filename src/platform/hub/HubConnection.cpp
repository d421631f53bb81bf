/*
 * Drives one hub connection through negotiate, WebSocket open, handshake and then message
 * exchange, with automatic reconnects between attempts. Each attempt gets a number in attempt_,
 * and every asynchronous callback captures that number and a weak pointer; once closeTransport or
 * a new beginAttempt has changed the number, the callback does nothing. Control runs start →
 * beginAttempt → negotiated → transportOpened → received → handshakeReceived → didConnect, after
 * which messageReceived handles invocations, completions, pings and closes. A failure before the
 * handshake goes to attemptFailed and one after it goes to connectionLost, and either can lead to
 * scheduleReconnect. Keep-alive and server-timeout each keep one pending timer that reschedules
 * itself.
 */
#include "platform/hub/HubConnection.h"

#include "platform/hub/HubEndpoint.h"
#include "platform/hub/HubMessage.h"
#include "platform/hub/HubNegotiation.h"
#include "platform/hub/HubNegotiator.h"
#include "platform/hub/HubProtocol.h"
#include "platform/hub/HubWebSocket.h"
#include "platform/runloop/MainLoop.h"

#include <sstream>

namespace zorvane {

namespace {

// Uses default stream formatting, so 15.0 prints as "15" and 0.5 prints as "0.5".
std::string seconds(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// Uses plain new because the constructor is private. The object must be owned by a shared_ptr:
// weak_from_this otherwise yields an empty pointer, and every timer and transport callback would
// find nothing to lock.
std::shared_ptr<HubConnection> HubConnection::make(Configuration configuration) {
    return std::shared_ptr<HubConnection>(new HubConnection(std::move(configuration)));
}

// log_ and framer_ read configuration_, so they depend on it being declared before them.
HubConnection::HubConnection(Configuration configuration)
    : loop_(MainLoop::shared()), configuration_(std::move(configuration)), log_(configuration_.minimumLogLevel),
      framer_(configuration_.maximumMessageSize) {}

// Cancelling the reconnect timer and closing the transport is all teardown does here; no delegate
// event is sent. Timers that are still queued find their weak pointer expired.
HubConnection::~HubConnection() {
    reconnectWork_.cancel();
    closeTransport();
}

// Only a disconnected connection starts; calls while connecting, connected or reconnecting are
// logged and dropped.
void HubConnection::start() {
    if (state_ != HubConnectionState::disconnected) {
        log_.print(HubLogLevel::warning, "start() ignored: the connection is not disconnected.");
        return;
    }
    state_ = HubConnectionState::connecting;
    log_.print(HubLogLevel::information, "Starting the connection.");
    beginAttempt();
}

// Only while reconnecting: the next scheduleReconnect then waits the first configured delay again
// instead of the next one.
void HubConnection::lossWasOwn() {
    if (state_ == HubConnectionState::reconnecting) reconnectAttempt_ = 0;
}

// Works from any live state. Closing the transport first bumps attempt_, so in-flight negotiate
// and socket callbacks are ignored. The state is set to disconnected before the pending
// completions run, so the completions see it.
void HubConnection::stop() {
    const auto previous = state_;
    if (previous == HubConnectionState::disconnected) return;
    reconnectWork_.cancel();
    closeTransport();
    state_ = HubConnectionState::disconnected;
    connectionId_.reset();
    log_.print(HubLogLevel::information, "The connection was stopped.");
    failPendingInvocations(stoppedBeforeCompletion());
    reportStopped(previous);
}

// Fails at once when not connected. The message carries no invocation id, so the server sends no
// completion.
Result<void> HubConnection::sendArguments(const std::string& method, boost::json::array arguments) {
    if (state_ != HubConnectionState::connected)
        return Result<void>(notOpen("send", method));
    log_.print(HubLogLevel::debug, "Sending \"" + method + "\".");
    write(HubProtocol::invocation(method, arguments, std::nullopt));
    return Result<void>::success();
}

// Ids are the decimal text of a counter that starts at 1 and is never reset ("1", "2", …), so an
// id is not reused even across reconnects. The completion is stored before the write.
void HubConnection::invokeArguments(const std::string& method, boost::json::array arguments,
                                    InvocationCompletion completion) {
    if (state_ != HubConnectionState::connected)
        return failInvocationSoon(std::move(completion), notOpen("invoke", method));
    const std::string id = std::to_string(nextInvocationId_++);
    pending_.emplace(id, std::move(completion));
    log_.print(HubLogLevel::debug, "Invoking \"" + method + "\" (invocation " + id + ").");
    write(HubProtocol::invocation(method, arguments, id));
}

void HubConnection::failInvocationSoon(InvocationCompletion completion, Error error) {
    // Never inside the caller's own call: completions always arrive from the loop.
    loop_.post([completion = std::move(completion), error = std::move(error)] {
        if (completion) completion(Result<boost::json::value>(error));
    });
}

HubListenerHandle HubConnection::addListener(const std::string& method, Listener listener) {
    return listeners_->add(method, std::move(listener));
}

// Every attempt starts from a clean framer and handshake flag. closeTransport also bumps attempt_,
// so the numbers skip; only equality with the captured value matters.
void HubConnection::beginAttempt() {
    const std::uint64_t attempt = ++attempt_;
    handshakeDone_ = false;
    framer_.reset();
    negotiatedConnectionId_.reset();
    std::weak_ptr<HubConnection> weak = weak_from_this();
    // The single deadline covers negotiate, upgrade and handshake. With handshakeTimeout 15, an
    // attempt that has no handshake reply 15 s after it began fails with "... within 15 s.".
    // didConnect or closeTransport cancel the deadline first.
    openDeadline_ = loop_.postAfter(configuration_.handshakeTimeout, [weak, attempt] {
        auto self = weak.lock();
        if (!self || self->attempt_ != attempt) return;
        self->attemptFailed(Error{ErrorKind::network, "No handshake reply from the server within " +
                                                          seconds(self->configuration_.handshakeTimeout) + " s."});
    });
    // The provider is asked anew on each attempt, including reconnects; without a provider the
    // token is empty.
    const std::string token =
        configuration_.httpOptions.accessTokenProvider ? configuration_.httpOptions.accessTokenProvider() : "";
    // A fresh negotiator for each attempt, kept in negotiator_ so that closeTransport can cancel
    // it.
    negotiator_ = std::make_shared<HubNegotiator>(loop_.context());
    negotiator_->negotiate(configuration_.url, token, [weak, attempt](Result<HubNegotiation> negotiation) {
        auto self = weak.lock();
        if (self) self->negotiated(attempt, std::move(negotiation));
    });
}

// The attempt check must come first; a late negotiate reply from a closed attempt is dropped.
void HubConnection::negotiated(std::uint64_t attempt, Result<HubNegotiation> negotiation) {
    if (attempt != attempt_) return;
    negotiator_.reset();
    if (!negotiation) return attemptFailed(negotiation.error());
    log_.print(HubLogLevel::debug, "Negotiated; opening the WebSocket.");
    auto url = HubEndpoint::webSocketURL(negotiation->hubURL, negotiation->connectionToken, negotiation->accessToken);
    if (!url) return attemptFailed(url.error());
    auto endpoint = HubEndpoint::make(*url);
    if (!endpoint) return attemptFailed(endpoint.error());
    // Held aside so that connectionId() stays empty until the handshake succeeds (didConnect
    // publishes it).
    negotiatedConnectionId_ = negotiation->connectionId;
    socket_ = HubWebSocket::make(loop_.context(), *endpoint);
    std::weak_ptr<HubConnection> weak = weak_from_this();
    HubWebSocket::Callbacks callbacks;
    callbacks.opened = [weak, attempt](Result<void> opened) {
        if (auto self = weak.lock()) self->transportOpened(attempt, std::move(opened));
    };
    callbacks.received = [weak, attempt](std::string_view bytes) {
        if (auto self = weak.lock()) self->received(attempt, bytes);
    };
    // A socket loss before the handshake counts as a failed attempt; after the handshake it is a
    // lost connection, and reconnecting is allowed.
    callbacks.lost = [weak, attempt](Error error) {
        auto self = weak.lock();
        if (!self || self->attempt_ != attempt) return;
        if (self->handshakeDone_) {
            self->connectionLost(std::move(error), true);
        } else {
            self->attemptFailed(std::move(error));
        }
    };
    // socket_ is set before open, so write and closeTransport can reach the socket while it is
    // opening.
    socket_->open(negotiation->accessToken, std::move(callbacks));
}

// The handshake request is the first message written; the first message received is read as its
// reply.
void HubConnection::transportOpened(std::uint64_t attempt, Result<void> opened) {
    if (attempt != attempt_) return;
    if (!opened) return attemptFailed(opened.error());
    log_.print(HubLogLevel::debug, "WebSocket open; sending the handshake.");
    write(HubProtocol::handshakeRequest());
}

void HubConnection::received(std::uint64_t attempt, std::string_view bytes) {
    if (attempt != attempt_) return;
    // Remembered so that the read-through notice is logged only at the moment the framer enters
    // that mode.
    const bool wasReadingThrough = framer_.readingThrough();
    auto messages = framer_.append(bytes);
    if (!wasReadingThrough && framer_.readingThrough())
        log_.print(HubLogLevel::trace, "A hub message passes the limit of " +
                                           std::to_string(framer_.maximumMessageSize()) + " bytes: reading it through.");
    // A message past the limit is read through however long it is, holding no more than the limit allows:
    // its bytes are heard from the server while it still takes them at a rate (a piece of
    // `readThroughHeardBytes` within the server timeout), and once it has failed, bytes passed over to its
    // separator are not, so a server that trickles or only sends those meets the server timeout.
    if (!framer_.readingThrough() || framer_.taken() >= takenWhenHeard_ + readThroughHeardBytes) {
        // Outside read-through, any bytes refresh lastReceived_. Inside it, with takenWhenHeard_
        // at 1,000,000, the server counts as heard again only once taken reaches 1,016,384. This
        // runs before the error check, so bytes that break the framing still count as heard.
        lastReceived_ = loop_.clock().uptime();
        takenWhenHeard_ = framer_.taken();
    }
    // A framing error after the handshake drops the connection with reconnect allowed; before it,
    // the attempt fails.
    if (!messages) {
        if (handshakeDone_) return connectionLost(messages.error(), true);
        return attemptFailed(messages.error());
    }
    // Reported before the batch's messages are handled, once per call whenever the count is
    // nonzero.
    if (const std::size_t skipped = framer_.takeSkipped()) reportSkipped(skipped);
    for (const auto& line : framer_.takeLeftOut()) log_.print(HubLogLevel::error, line);
    // The id lists run parallel to messages; a message past the end of the list gets an empty one.
    auto leftOutIds = framer_.takeLeftOutIds();
    for (std::size_t at = 0; at < messages->size(); ++at) {
        // A handler may have stopped or restarted the connection; the rest belongs to the old one.
        if (attempt != attempt_) return;
        // handshakeReceived sets handshakeDone_, so later messages in the same batch are handled
        // as hub messages. If the handshake fails, attemptFailed bumps attempt_ and the loop check
        // ends the batch.
        if (!handshakeDone_) {
            handshakeReceived((*messages)[at]);
            continue;
        }
        // Set only for the duration of one message, so that leftOutIds() called from a listener
        // sees the ids of that message.
        leftOutIds_ = at < leftOutIds.size() ? std::move(leftOutIds[at]) : std::vector<std::int64_t>{};
        messageReceived((*messages)[at]);
        leftOutIds_.clear();
    }
}

void HubConnection::reportSkipped(std::size_t count) {
    // With count 1 and the default limit, the text reads "1 hub message larger than the limit of
    // 1048576 bytes skipped.".
    const Error error{ErrorKind::dataCorrupted, std::to_string(count) + (count == 1 ? " hub message" : " hub messages") +
                                                    " larger than the limit of " +
                                                    std::to_string(framer_.maximumMessageSize()) + " bytes skipped."};
    log_.print(HubLogLevel::error, error.message);
    if (auto delegate = configuration_.delegate.lock()) delegate->connectionDidSkipMessage(error);
}

void HubConnection::handshakeReceived(const std::string& text) {
    auto reply = HubProtocol::readHandshakeResponse(text);
    // A bad reply fails the attempt instead of ending a connection, because handshakeDone_ is
    // still false.
    if (!reply) return attemptFailed(reply.error());
    handshakeDone_ = true;
    didConnect();
}

void HubConnection::didConnect() {
    openDeadline_.cancel();
    connectionId_ = negotiatedConnectionId_;
    // The reconnect delays start over only once this connection has stayed up (see connectionLost).
    connectedAt_ = loop_.clock().uptime();
    // The server-timeout clock starts from the handshake, and bytes taken so far are treated as
    // already heard.
    lastReceived_ = loop_.clock().uptime();
    takenWhenHeard_ = framer_.taken();
    armKeepAlive();
    armServerTimeout();
    // Must be read before state_ changes; it chooses between the reconnect event and the open
    // event.
    const bool reconnected = state_ == HubConnectionState::reconnecting;
    state_ = HubConnectionState::connected;
    log_.print(HubLogLevel::information, reconnected ? "Reconnected." : "Connected.");
    auto delegate = configuration_.delegate.lock();
    if (!delegate) return;
    if (reconnected) {
        delegate->connectionDidReconnect();
    } else {
        delegate->connectionDidOpen(*this);
    }
}

void HubConnection::messageReceived(const std::string& text) {
    auto message = HubProtocol::read(text);
    if (!message) {
        // The framing is intact, so the messages after this one still read: dropping the connection would
        // only bring the same message again after the reconnect.
        log_.print(HubLogLevel::error, "Skipped a hub message that does not decode: " + message.error().message);
        return;
    }
    switch (message->type) {
    case HubMessage::invocation: return dispatchInvocation(*message);
    case HubMessage::completion: {
        auto found = pending_.find(*message->invocationId);
        if (found == pending_.end()) {
            log_.print(HubLogLevel::warning, "A completion for an unknown invocation was ignored.");
            return;
        }
        // Moved out and erased before the call, so a completion that invokes again or stops the
        // connection finds pending_ consistent.
        auto completion = std::move(found->second);
        pending_.erase(found);
        if (message->error) {
            completion(Result<boost::json::value>::failure(ErrorKind::other,
                                                           std::string(serverReported) + *message->error));
        } else {
            // An absent result is delivered as JSON null.
            completion(message->result ? std::move(*message->result) : boost::json::value(nullptr));
        }
        return;
    }
    case HubMessage::ping: return;
    case HubMessage::close: {
        log_.print(HubLogLevel::information, "The server closed the connection.");
        std::optional<Error> error;
        if (message->error) error = Error{ErrorKind::other, std::string(closedByServer) + ": " + *message->error};
        // The server's allowReconnect flag decides whether the client reconnects. The error is set
        // only when the server gave one, so a plain close reaches connectionDidClose with no
        // error.
        return connectionLost(std::move(error), message->allowReconnect);
    }
    default:
        log_.print(HubLogLevel::debug, "A message of type " + std::to_string(message->type) + " was ignored.");
        return;
    }
}

void HubConnection::dispatchInvocation(const HubMessage& message) {
    const std::uint64_t attempt = attempt_;
    // The guard lets delivery stop early once a listener has stopped or restarted the connection.
    listeners_->deliver(message.target, message.arguments, log_, [this, attempt] { return attempt == attempt_; });
    // The server waits for a result it will not get otherwise.
    if (message.invocationId && attempt == attempt_ && state_ == HubConnectionState::connected)
        write(HubProtocol::completionError(*message.invocationId, "The client provides no result for this method."));
}

// Closing first makes the failed attempt's remaining callbacks stale. While reconnecting, the
// failure moves on to the next delay, and connectionDidFailToOpen is not sent.
void HubConnection::attemptFailed(Error error) {
    closeTransport();
    if (state_ == HubConnectionState::reconnecting) {
        log_.print(HubLogLevel::warning, "Reconnect attempt " + std::to_string(reconnectAttempt_) +
                                             " failed: " + error.message);
        return scheduleReconnect(std::move(error));
    }
    state_ = HubConnectionState::disconnected;
    log_.print(HubLogLevel::error, "The connection failed to open: " + error.message);
    if (auto delegate = configuration_.delegate.lock()) delegate->connectionDidFailToOpen(error);
}

void HubConnection::connectionLost(std::optional<Error> error, bool allowReconnect) {
    closeTransport();
    connectionId_.reset();
    // A connection that dies soon after its handshake counts as one more failed attempt, so that a server
    // that drops every connection at once is not hammered; one that stayed up earns the first delay again.
    if (state_ == HubConnectionState::connected &&
        loop_.clock().uptime() - connectedAt_ + MainLoop::dueTolerance >= stableConnectionSeconds)
        reconnectAttempt_ = 0;
    if (error) log_.print(HubLogLevel::warning, "The connection was lost: " + error->message);
    // Pending invocations fail whether or not a reconnect follows; their ids would mean nothing on
    // a new connection.
    failPendingInvocations(error ? *error : Error{ErrorKind::network, "The connection closed before the invocation completed."});
    // Only a connection that was connected reconnects. An empty delay list still enters
    // reconnecting, and scheduleReconnect then gives up at once after 0 attempts.
    if (allowReconnect && configuration_.reconnectDelays && state_ == HubConnectionState::connected) {
        state_ = HubConnectionState::reconnecting;
        Error reason = error ? *error : Error{ErrorKind::network, std::string(closedByServer) + "."};
        if (auto delegate = configuration_.delegate.lock()) delegate->connectionWillReconnect(reason);
        // The delegate may have stopped the connection meanwhile.
        if (state_ == HubConnectionState::reconnecting) scheduleReconnect(std::move(reason));
        return;
    }
    state_ = HubConnectionState::disconnected;
    if (auto delegate = configuration_.delegate.lock()) delegate->connectionDidClose(error);
}

void HubConnection::scheduleReconnect(Error lastError) {
    // Reached only while reconnecting, a state that connectionLost enters only when
    // reconnectDelays is set.
    const auto& delays = *configuration_.reconnectDelays;
    // With the default delays, the first wait is 0 s ("Reconnect attempt 1 will start in 0 s.").
    // After the fourth failure the count is 4, and the connection closes with "Reconnecting gave
    // up after 4 attempts: …", keeping the last error's kind.
    if (reconnectAttempt_ >= delays.size()) {
        state_ = HubConnectionState::disconnected;
        log_.print(HubLogLevel::error, "Reconnecting gave up after " + std::to_string(reconnectAttempt_) + " attempts.");
        if (auto delegate = configuration_.delegate.lock())
            delegate->connectionDidClose(Error{lastError.kind, "Reconnecting gave up after " +
                                                                   std::to_string(reconnectAttempt_) +
                                                                   " attempts: " + lastError.message});
        return;
    }
    const double delay = delays[reconnectAttempt_++];
    const std::size_t number = reconnectAttempt_;
    log_.print(HubLogLevel::information,
               "Reconnect attempt " + std::to_string(number) + " will start in " + seconds(delay) + " s.");
    std::weak_ptr<HubConnection> weak = weak_from_this();
    reconnectWork_ = loop_.postAfter(delay, [weak, number] {
        auto self = weak.lock();
        // stop cancels this timer, and the state check also covers a connection that left
        // reconnecting another way.
        if (!self || self->state_ != HubConnectionState::reconnecting) return;
        self->log_.print(HubLogLevel::information, "Reconnect attempt " + std::to_string(number) + " started.");
        self->beginAttempt();
    });
}

void HubConnection::closeTransport() {
    // Bumped first, so callbacks fired by the cancel or close below, such as a socket's lost
    // callback, are ignored. std::exchange empties each member before the call, so a re-entrant
    // closeTransport finds nothing left to close. state_ and pending_ are left to the callers.
    ++attempt_;
    openDeadline_.cancel();
    keepAlive_.cancel();
    serverTimeout_.cancel();
    if (negotiator_) std::exchange(negotiator_, nullptr)->cancel();
    if (socket_) std::exchange(socket_, nullptr)->close();
    handshakeDone_ = false;
    framer_.reset();
}

void HubConnection::failPendingInvocations(const Error& error) {
    // Moved out first, so a completion that invokes again adds to a fresh map and is not failed by
    // this loop. The clear gives the moved-from map a known empty state.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, completion] : pending)
        if (completion) completion(Result<boost::json::value>(error));
}

void HubConnection::write(const std::string& message) {
    // Without a socket the message is dropped. Every write stamps lastSent_, so pings are skipped
    // while other traffic flows.
    if (!socket_) return;
    lastSent_ = loop_.clock().uptime();
    socket_->send(HubMessageFramer::frame(message));
}

void HubConnection::armKeepAlive() {
    // Stamped at connect, so the first ping comes a full interval later if nothing else is sent.
    lastSent_ = loop_.clock().uptime();
    scheduleKeepAlive(configuration_.keepAliveInterval);
}

// One pending check per connection rather than a new timer per message: when it fires it looks at the
// last send and, if something went out meanwhile, sleeps for the rest of the interval.
void HubConnection::scheduleKeepAlive(double wait) {
    std::weak_ptr<HubConnection> weak = weak_from_this();
    keepAlive_ = loop_.postAfter(wait, [weak, attempt = attempt_] {
        auto self = weak.lock();
        if (!self || self->attempt_ != attempt) return;
        const double interval = self->configuration_.keepAliveInterval;
        // With interval 15, armed at t=0 and last send at t=10, the check at t=15 sees 5 s and
        // sends nothing, then waits 10 s, to t=25. After a ping, write has just stamped lastSent_,
        // so the next wait is about the full interval.
        if (self->loop_.clock().uptime() - self->lastSent_ + MainLoop::dueTolerance >= interval) {
            self->log_.print(HubLogLevel::trace, "Sending a ping.");
            self->write(HubProtocol::ping());
        }
        self->scheduleKeepAlive(interval - (self->loop_.clock().uptime() - self->lastSent_));
    });
}

void HubConnection::armServerTimeout() {
    scheduleServerTimeout(configuration_.serverTimeout);
}

void HubConnection::scheduleServerTimeout(double wait) {
    std::weak_ptr<HubConnection> weak = weak_from_this();
    serverTimeout_ = loop_.postAfter(wait, [weak, attempt = attempt_] {
        auto self = weak.lock();
        if (!self || self->attempt_ != attempt) return;
        const double timeout = self->configuration_.serverTimeout;
        // With timeout 30, armed at t=0 and data last received at t=20, the check at t=30 sees 10
        // s of silence and waits 20 s more. If nothing arrives by t=50, the connection is lost
        // with "Server timeout: nothing was received for 30 s.", and reconnecting is allowed.
        const double silent = self->loop_.clock().uptime() - self->lastReceived_;
        if (silent + MainLoop::dueTolerance >= timeout) {
            return self->connectionLost(
                Error{ErrorKind::network, "Server timeout: nothing was received for " + seconds(timeout) + " s."}, true);
        }
        self->scheduleServerTimeout(timeout - silent);
    });
}

} // namespace zorvane
