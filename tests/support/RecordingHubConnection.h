#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HubConnectionConfiguration.h"
#include "platform/hub/HubConnectionFactory.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubListeners.h"
#include "platform/hub/HubLog.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::testing {

// A hub connection for screen tests: nothing goes on a network. It records what the code under test
// sends and invokes, keeps invocation completions until the test settles them, and lets the test play the
// server's side: the connection events (through the configured delegate) and listener payloads (decoded
// by the same listener table as the real client, so a payload that does not decode is dropped and logged
// the same way). Like the real client it refuses sends and invocations while not open, fails pending
// invocations when the connection ends, and is used on the main loop only.
//
// Events follow the real client's states: `open` and `failToOpen` need a `start()` first (connecting),
// `willReconnect` an open connection, `reconnect` a reconnecting one, `close` either. An event out of
// turn is a test failure and changes nothing.
class RecordingHubConnection final : public HubConnectionInterface {
  public:
    struct Call {
        enum class Kind { send, invoke };
        Kind kind;
        std::string method;
        // The arguments as one compact JSON array, as they would go on the wire.
        std::string arguments;

        // "send NewChat [...]" or "invoke CustomerJoinedFromMobile [...]".
        std::string text() const;
    };

    // Makes a RecordingHubConnection for every connection the code under test builds, and keeps them.
    class Factory {
      public:
        Factory();
        // To hand to the code under test (HubConnectionBuilder::build, ChatServices).
        HubConnectionFactory function() const;
        const std::vector<std::shared_ptr<RecordingHubConnection>>& made() const { return *made_; }
        // The most recently built connection; null when none was built.
        std::shared_ptr<RecordingHubConnection> last() const;

      private:
        std::shared_ptr<std::vector<std::shared_ptr<RecordingHubConnection>>> made_;
    };

    explicit RecordingHubConnection(HubConnectionConfiguration configuration = {});

    void start() override;
    void stop() override;
    HubConnectionState state() const override { return state_; }
    const std::optional<std::string>& connectionId() const override { return connectionId_; }
    std::weak_ptr<HubConnectionDelegate> delegate() const override { return configuration_.delegate; }
    Result<void> sendArguments(const std::string& method, boost::json::array arguments) override;
    void invokeArguments(const std::string& method, boost::json::array arguments,
                         InvocationCompletion completion) override;
    HubListenerHandle addListener(const std::string& method, Listener listener) override;
    std::vector<std::int64_t> leftOutIds() const override { return *leftOutIds_; }
    void lossWasOwn() override { ++ownLosses_; }

    // What the code under test configured and did.
    const HubConnectionConfiguration& configuration() const { return configuration_; }
    // What the access-token provider answers now; empty when there is none.
    std::string accessToken() const;
    // Every call of start() and stop(), also those the connection's state ignores.
    int startCount() const { return starts_; }
    int stopCount() const { return stops_; }
    // The losses the code under test said were its own doing (see lossWasOwn).
    int ownLossCount() const { return ownLosses_; }
    const std::vector<Call>& calls() const { return calls_; }
    // `Call::text()` of each call, in order.
    std::vector<std::string> callTexts() const;
    void clearCalls() { calls_.clear(); }
    std::size_t pendingInvocationCount() const { return pending_.size(); }
    // Runs at each send or invocation the connection takes, at the moment it would leave for the server:
    // for tests of what must already hold (stored, shown) when a message goes out.
    std::function<void(const Call&)> onCall;

    // The server's side. Each runs the code under test at once, as the main loop would. A connection id
    // may be left out to play a server whose negotiate reply had none.
    void open(std::optional<std::string> connectionId);
    void failToOpen(Error error = {ErrorKind::network, "The server could not be reached."});
    void close(std::optional<Error> error = std::nullopt);
    void willReconnect(Error error = {ErrorKind::network, "The connection was lost."});
    void reconnect(std::optional<std::string> connectionId);
    // The server calls `method` with one argument, given as JSON text (fragments allowed: "\"text\"").
    // `leftOutIds` plays a message whose lists had items of those ids left out for their size.
    HubDelivery receive(const std::string& method, std::string_view argumentJSON,
                        std::vector<std::int64_t> leftOutIds = {});
    // Settles the oldest pending invocation with a result (JSON text) or the server's error; false when
    // none is pending.
    bool completeInvocation(std::string_view resultJSON = "null");
    // Settles the oldest pending invocation of `method`; false when none is pending.
    bool completeInvocationOf(const std::string& method, std::string_view resultJSON = "null");
    bool failInvocation(const std::string& serverError);

  protected:
    void failInvocationSoon(InvocationCompletion completion, Error error) override;

  private:
    bool expectState(std::initializer_list<HubConnectionState> allowed, const char* event) const;
    // Ends the connection as the real client does when it is lost or stopped: pending invocations fail.
    void failPending(const Error& error);
    bool settleOldest(Result<boost::json::value> outcome,
                      const std::optional<std::string>& method = std::nullopt);
    std::shared_ptr<HubConnectionDelegate> lockedDelegate() const { return configuration_.delegate.lock(); }

    HubConnectionConfiguration configuration_;
    HubLog log_;
    HubConnectionState state_ = HubConnectionState::disconnected;
    std::optional<std::string> connectionId_;
    std::shared_ptr<HubListeners> listeners_ = HubListeners::make();
    std::vector<Call> calls_;
    // Shared like the listeners: it is cleared after a delivery that may have dropped this connection.
    std::shared_ptr<std::vector<std::int64_t>> leftOutIds_ = std::make_shared<std::vector<std::int64_t>>();
    // By method, in the order invoked.
    std::deque<std::pair<std::string, InvocationCompletion>> pending_;
    int starts_ = 0;
    int stops_ = 0;
    int ownLosses_ = 0;
};

} // namespace zorvane::testing
