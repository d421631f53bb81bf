/*
 * Implements a hub connection whose traffic and state changes the test drives by hand instead of a
 * network. Sends and invocations are recorded only while connected. Invocation completions wait in
 * a first-in, first-out list until the test settles them, or until stop, close or reconnect fail
 * them all. `open`, `failToOpen`, `close`, `willReconnect` and `reconnect` check the current
 * state, raise a test failure when it does not allow the event, and otherwise change state and
 * tell the delegate. The Factory keeps every connection it builds in one shared list, so a test
 * can reach the newest.
 */
#include "RecordingHubConnection.h"

#include "platform/hub/HubConnectionDelegate.h"
#include "platform/json/Json.h"
#include "platform/runloop/MainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace zorvane::testing {

namespace {

// Returns "?" for a value outside the four listed states.
const char* stateName(HubConnectionState state) {
    switch (state) {
    case HubConnectionState::disconnected: return "disconnected";
    case HubConnectionState::connecting: return "connecting";
    case HubConnectionState::connected: return "connected";
    case HubConnectionState::reconnecting: return "reconnecting";
    }
    return "?";
}

} // namespace

// Gives "send " or "invoke ", the method, a space, then the arguments as they were serialized when
// recorded.
std::string RecordingHubConnection::Call::text() const {
    return std::string(kind == Kind::send ? "send " : "invoke ") + method + " " + arguments;
}

// The list is shared, so every copy of the factory function and the Factory itself see the same
// connections.
RecordingHubConnection::Factory::Factory()
    : made_(std::make_shared<std::vector<std::shared_ptr<RecordingHubConnection>>>()) {}

HubConnectionFactory RecordingHubConnection::Factory::function() const {
    // Captures the list by shared pointer, so it stays alive even if the function outlives this
    // Factory.
    return [made = made_](HubConnectionConfiguration configuration) -> std::shared_ptr<HubConnectionInterface> {
        made->push_back(std::make_shared<RecordingHubConnection>(std::move(configuration)));
        return made->back();
    };
}

std::shared_ptr<RecordingHubConnection> RecordingHubConnection::Factory::last() const {
    // Null until the factory function has built at least one connection.
    return made_->empty() ? nullptr : made_->back();
}

RecordingHubConnection::RecordingHubConnection(HubConnectionConfiguration configuration)
    : configuration_(std::move(configuration)), log_(configuration_.minimumLogLevel) {}

void RecordingHubConnection::start() {
    // Every call is counted, but only a disconnected connection moves to connecting; a start while
    // connecting or connected changes nothing else.
    ++starts_;
    if (state_ == HubConnectionState::disconnected) state_ = HubConnectionState::connecting;
}

void RecordingHubConnection::stop() {
    ++stops_;
    const auto previous = state_;
    // Stopping an already disconnected connection is counted and nothing more: no completions fail
    // and the delegate is not told.
    if (previous == HubConnectionState::disconnected) return;
    state_ = HubConnectionState::disconnected;
    connectionId_.reset();
    // State and id are cleared first, so failed completions already see a disconnected connection;
    // the delegate then gets the state it was in before.
    failPending(stoppedBeforeCompletion());
    reportStopped(previous);
}

Result<void> RecordingHubConnection::sendArguments(const std::string& method, boost::json::array arguments) {
    // Outside the connected state nothing is recorded and `onCall` is not called.
    if (state_ != HubConnectionState::connected)
        return Result<void>(notOpen("send", method));
    calls_.push_back(Call{Call::Kind::send, method, json::serialize(arguments)});
    // Called after the push, so `onCall` sees the stored Call and `calls_` already contains it.
    if (onCall) onCall(calls_.back());
    return Result<void>::success();
}

void RecordingHubConnection::invokeArguments(const std::string& method, boost::json::array arguments,
                                             InvocationCompletion completion) {
    if (state_ != HubConnectionState::connected)
        return failInvocationSoon(std::move(completion), notOpen("invoke", method));
    calls_.push_back(Call{Call::Kind::invoke, method, json::serialize(arguments)});
    if (onCall) onCall(calls_.back());
    // Appended last; settling without a method takes the oldest entry first.
    pending_.push_back({method, std::move(completion)});
}

HubListenerHandle RecordingHubConnection::addListener(const std::string& method, Listener listener) {
    return listeners_->add(method, std::move(listener));
}

void RecordingHubConnection::failInvocationSoon(InvocationCompletion completion, Error error) {
    MainLoop::shared().post([completion = std::move(completion), error = std::move(error)] {
        if (completion) completion(Result<boost::json::value>(error));
    });
}

std::string RecordingHubConnection::accessToken() const {
    const auto& provider = configuration_.httpOptions.accessTokenProvider;
    // Empty when the configuration has no token provider.
    return provider ? provider() : std::string();
}

std::vector<std::string> RecordingHubConnection::callTexts() const {
    std::vector<std::string> texts;
    texts.reserve(calls_.size());
    for (const auto& call : calls_)
        texts.push_back(call.text());
    return texts;
}

bool RecordingHubConnection::expectState(std::initializer_list<HubConnectionState> allowed, const char* event) const {
    for (auto state : allowed)
        if (state == state_) return true;
    // A non-fatal test failure; callers return at once, so a disallowed event leaves state and
    // pending invocations untouched.
    ADD_FAILURE() << "RecordingHubConnection: \"" << event << "\" cannot happen while " << stateName(state_);
    return false;
}

void RecordingHubConnection::failPending(const Error& error) {
    // Moved out first, so a completion that invokes again adds to a fresh list rather than the one
    // being walked.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [method, completion] : pending)
        if (completion) completion(Result<boost::json::value>(error));
}

void RecordingHubConnection::open(std::optional<std::string> connectionId) {
    // Allowed only from connecting, that is after `start` and before an open or failure.
    if (!expectState({HubConnectionState::connecting}, "open")) return;
    state_ = HubConnectionState::connected;
    connectionId_ = std::move(connectionId);
    if (auto delegate = lockedDelegate()) delegate->connectionDidOpen(*this);
}

void RecordingHubConnection::failToOpen(Error error) {
    if (!expectState({HubConnectionState::connecting}, "failToOpen")) return;
    state_ = HubConnectionState::disconnected;
    if (auto delegate = lockedDelegate()) delegate->connectionDidFailToOpen(error);
}

void RecordingHubConnection::close(std::optional<Error> error) {
    if (!expectState({HubConnectionState::connected, HubConnectionState::reconnecting}, "close")) return;
    state_ = HubConnectionState::disconnected;
    connectionId_.reset();
    // With no error given, pending invocations still fail with a network error, while the delegate
    // receives the empty optional.
    failPending(error ? *error : Error{ErrorKind::network, "The connection closed before the invocation completed."});
    if (auto delegate = lockedDelegate()) delegate->connectionDidClose(error);
}

void RecordingHubConnection::willReconnect(Error error) {
    if (!expectState({HubConnectionState::connected}, "willReconnect")) return;
    state_ = HubConnectionState::reconnecting;
    connectionId_.reset();
    // Pending invocations fail with the same error the delegate is given.
    failPending(error);
    if (auto delegate = lockedDelegate()) delegate->connectionWillReconnect(error);
}

void RecordingHubConnection::reconnect(std::optional<std::string> connectionId) {
    if (!expectState({HubConnectionState::reconnecting}, "reconnect")) return;
    state_ = HubConnectionState::connected;
    connectionId_ = std::move(connectionId);
    if (auto delegate = lockedDelegate()) delegate->connectionDidReconnect();
}

HubDelivery RecordingHubConnection::receive(const std::string& method, std::string_view argumentJSON,
                                            std::vector<std::int64_t> leftOutIds) {
    // The payload is wrapped as a one-element argument array before listeners see it.
    auto argument = json::parse(argumentJSON, true);
    if (!argument) {
        ADD_FAILURE() << "RecordingHubConnection: the payload of \"" << method << "\" is not JSON: " << argumentJSON;
        return HubDelivery::undecodable;
    }
    // Held here: a handler may drop the last reference to this connection.
    auto listeners = listeners_;
    // The ids are visible through the shared storage only while `deliver` runs, and this local
    // copy keeps that storage alive like the listeners.
    auto delivering = leftOutIds_;
    *delivering = std::move(leftOutIds);
    const auto delivery = listeners->deliver(method, boost::json::array{std::move(*argument)}, log_);
    // Cleared afterwards, so the ids belong to this one delivery only.
    delivering->clear();
    return delivery;
}

bool RecordingHubConnection::completeInvocation(std::string_view resultJSON) {
    auto result = json::parse(resultJSON, true);
    if (!result) {
        ADD_FAILURE() << "RecordingHubConnection: the result is not JSON: " << resultJSON;
        return false;
    }
    // Settles the oldest pending invocation, whatever its method.
    return settleOldest(std::move(*result));
}

bool RecordingHubConnection::failInvocation(const std::string& serverError) {
    // A failure of kind `other`, with the server's text appended to the `serverReported` prefix.
    return settleOldest(
        Result<boost::json::value>::failure(ErrorKind::other, std::string(serverReported) + serverError));
}

bool RecordingHubConnection::completeInvocationOf(const std::string& method, std::string_view resultJSON) {
    auto result = json::parse(resultJSON, true);
    if (!result) {
        ADD_FAILURE() << "RecordingHubConnection: the result is not JSON: " << resultJSON;
        return false;
    }
    // Example: with [Join, Send] pending, completing "Send" settles Send and leaves Join waiting.
    return settleOldest(std::move(*result), method);
}

bool RecordingHubConnection::settleOldest(Result<boost::json::value> outcome,
                                          const std::optional<std::string>& method) {
    const auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const auto& pending) { return !method || pending.first == *method; });
    // Returns false and changes nothing when no pending invocation matches.
    if (found == pending_.end()) return false;
    auto completion = std::move(found->second);
    // Erased before the completion runs, so a completion that invokes or settles again finds a
    // list without this entry.
    pending_.erase(found);
    if (completion) completion(std::move(outcome));
    return true;
}

} // namespace zorvane::testing
