#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HubConnectionConfiguration.h"
#include "platform/hub/HubConnectionDelegate.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/hub/HubListeners.h"
#include "platform/hub/HubLog.h"
#include "platform/hub/HubMessageFramer.h"
#include "platform/runloop/ScheduledWork.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane {

struct HubMessage;
class HubNegotiator;
class HubWebSocket;
class MainLoop;
struct HubNegotiation;

// A client connection to a hub: the JSON hub protocol, version 1, over a WebSocket after negotiate.
// Everything it reports (delegate events, listeners, invocation completions) runs on the main loop,
// and every delay it keeps (reconnect waits, pings, timeouts) runs on the main loop's clock.
// Made by HubConnectionBuilder; call it on the main loop only.
class HubConnection : public HubConnectionInterface, public std::enable_shared_from_this<HubConnection> {
  public:
    using Configuration = HubConnectionConfiguration;

    static std::shared_ptr<HubConnection> make(Configuration configuration);
    ~HubConnection() override;
    HubConnection(const HubConnection&) = delete;
    HubConnection& operator=(const HubConnection&) = delete;

    void start() override;
    void stop() override;
    void lossWasOwn() override;

    HubConnectionState state() const override { return state_; }
    const std::optional<std::string>& connectionId() const override { return connectionId_; }
    std::weak_ptr<HubConnectionDelegate> delegate() const override { return configuration_.delegate; }

    Result<void> sendArguments(const std::string& method, boost::json::array arguments) override;
    void invokeArguments(const std::string& method, boost::json::array arguments,
                         InvocationCompletion completion) override;
    HubListenerHandle addListener(const std::string& method, Listener listener) override;
    std::vector<std::int64_t> leftOutIds() const override { return leftOutIds_; }

  protected:
    void failInvocationSoon(InvocationCompletion completion, Error error) override;

  private:
    explicit HubConnection(Configuration configuration);

    void beginAttempt();
    void negotiated(std::uint64_t attempt, Result<HubNegotiation> negotiation);
    void transportOpened(std::uint64_t attempt, Result<void> opened);
    void received(std::uint64_t attempt, std::string_view bytes);
    void handshakeReceived(const std::string& text);
    void messageReceived(const std::string& text);
    void dispatchInvocation(const HubMessage& message);
    void attemptFailed(Error error);
    void didConnect();
    // Ends the open connection; reconnects when allowed and configured, else closes.
    void connectionLost(std::optional<Error> error, bool allowReconnect);
    void scheduleReconnect(Error lastError);
    void reportSkipped(std::size_t count);
    void closeTransport();
    void failPendingInvocations(const Error& error);
    void write(const std::string& message);
    void armKeepAlive();
    void scheduleKeepAlive(double wait);
    void armServerTimeout();
    void scheduleServerTimeout(double wait);

    MainLoop& loop_;
    Configuration configuration_;
    HubLog log_;
    HubMessageFramer framer_;

    HubConnectionState state_ = HubConnectionState::disconnected;
    std::optional<std::string> connectionId_;
    // Counts connection attempts; callbacks of an older attempt find it changed and do nothing.
    std::uint64_t attempt_ = 0;
    std::shared_ptr<HubNegotiator> negotiator_;
    std::shared_ptr<HubWebSocket> socket_;
    std::optional<std::string> negotiatedConnectionId_;
    bool handshakeDone_ = false;

    static constexpr std::uint64_t readThroughHeardBytes = 16 * 1024;

    ScheduledWork openDeadline_;
    ScheduledWork keepAlive_;
    ScheduledWork serverTimeout_;
    ScheduledWork reconnectWork_;
    double lastSent_ = 0;
    double lastReceived_ = 0;
    // What the framer had taken when the server was last heard: a message read through is heard only once
    // `readThroughHeardBytes` more of it have come, so that a trickle cannot hold the connection for ever.
    std::uint64_t takenWhenHeard_ = 0;
    std::size_t reconnectAttempt_ = 0;
    // When the open connection's handshake completed (the loop's uptime).
    double connectedAt_ = 0;

    // The ids left out of the message being handled (see leftOutIds).
    std::vector<std::int64_t> leftOutIds_;
    std::shared_ptr<HubListeners> listeners_ = HubListeners::make();
    std::map<std::string, InvocationCompletion> pending_;
    std::uint64_t nextInvocationId_ = 1;
};

} // namespace zorvane
