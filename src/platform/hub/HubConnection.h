#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HttpConnectionOptions.h"
#include "platform/hub/HubArgument.h"
#include "platform/hub/HubConnectionDelegate.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/hub/HubLog.h"
#include "platform/hub/HubMessageFramer.h"
#include "platform/json/RecordCoder.h"
#include "platform/runloop/ScheduledWork.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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
class HubConnection : public std::enable_shared_from_this<HubConnection> {
  public:
    // The result of a server method: its value (null for a void method), or the error.
    using InvocationCompletion = std::function<void(Result<boost::json::value>)>;

    struct Configuration {
        std::string url;
        HubLogLevel minimumLogLevel = HubLogLevel::information;
        // Waits before each automatic reconnect attempt; none: a lost connection just closes.
        std::optional<std::vector<double>> reconnectDelays;
        HttpConnectionOptions httpOptions;
        std::weak_ptr<HubConnectionDelegate> delegate;
        // Send a ping after this much time without sending anything.
        double keepAliveInterval = 15.0;
        // Close with an error after this much time without hearing from the server.
        double serverTimeout = 30.0;
        // From start of an attempt to the server's handshake reply (negotiate and upgrade included).
        double handshakeTimeout = 15.0;
        std::size_t maximumMessageSize = 1024 * 1024;
    };

    static std::shared_ptr<HubConnection> make(Configuration configuration);
    ~HubConnection();
    HubConnection(const HubConnection&) = delete;
    HubConnection& operator=(const HubConnection&) = delete;

    // Opens the connection; the delegate hears `connectionDidOpen` or `connectionDidFailToOpen`.
    // Allowed again after a close or a failed open; ignored while connecting, open or reconnecting.
    void start();
    // Ends the connection, a pending open or automatic reconnect; pending invocations fail.
    void stop();

    HubConnectionState state() const { return state_; }
    // The id negotiate gave the open connection; none before it opens and after it closes.
    const std::optional<std::string>& connectionId() const { return connectionId_; }

    // Calls a hub method without waiting for a result. Fails when the connection is not open or an
    // argument cannot be encoded.
    template <class... Args> Result<void> send(const std::string& method, const Args&... arguments) {
        auto list = HubArgument::list(arguments...);
        if (!list) return Result<void>(list.error());
        return sendInvocation(method, std::move(*list));
    }

    // Calls a hub method and hands its completion to the last argument, an InvocationCompletion. The
    // completion always runs, on the main loop: with the result, the server's error, or a failure when
    // the connection is not open or closes first.
    template <class... ArgsThenCompletion> void invoke(const std::string& method, ArgsThenCompletion&&... rest) {
        static_assert(sizeof...(ArgsThenCompletion) >= 1, "invoke needs a completion as its last argument");
        auto all = std::forward_as_tuple(std::forward<ArgsThenCompletion>(rest)...);
        constexpr std::size_t count = sizeof...(ArgsThenCompletion) - 1;
        InvocationCompletion completion = std::get<count>(all);
        auto list = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return HubArgument::list(std::get<I>(all)...);
        }(std::make_index_sequence<count>{});
        if (!list) return failSoon(std::move(completion), list.error());
        invokeWithArguments(method, std::move(*list), std::move(completion));
    }

    // Registers a handler for a hub method the server calls with one argument, decoded as T by the
    // record coder (a record, a list, a text, an integer, a Boolean, or boost::json::value as is).
    // An argument that does not decode is logged by method name and error path and dropped. Handlers
    // for one method run in registration order; method names match regardless of case.
    template <class T, class Handler> void on(const std::string& method, Handler handler) {
        addListener(method, [handler = std::move(handler)](const boost::json::value& argument) -> Result<void> {
            if constexpr (std::is_same_v<T, boost::json::value>) {
                handler(argument);
                return Result<void>::success();
            } else {
                auto decoded = json::decodeValue<T>(argument);
                if (!decoded) return Result<void>(decoded.error());
                handler(std::move(*decoded));
                return Result<void>::success();
            }
        });
    }

  private:
    using Listener = std::function<Result<void>(const boost::json::value&)>;

    explicit HubConnection(Configuration configuration);

    Result<void> sendInvocation(const std::string& method, boost::json::array arguments);
    void invokeWithArguments(const std::string& method, boost::json::array arguments, InvocationCompletion completion);
    void failSoon(InvocationCompletion completion, Error error);
    void addListener(const std::string& method, Listener listener);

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

    ScheduledWork openDeadline_;
    ScheduledWork keepAlive_;
    ScheduledWork serverTimeout_;
    ScheduledWork reconnectWork_;
    double lastSent_ = 0;
    double lastReceived_ = 0;
    std::size_t reconnectAttempt_ = 0;

    std::map<std::string, std::vector<Listener>> listeners_;
    std::map<std::string, InvocationCompletion> pending_;
    std::uint64_t nextInvocationId_ = 1;
};

} // namespace zorvane
