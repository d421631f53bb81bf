#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HubArgument.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/hub/HubListenerHandle.h"
#include "platform/hub/HubListeners.h"
#include "platform/json/RecordCoder.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane {

class HubConnectionDelegate;

// A hub connection as its users see it: the real client (HubConnection) and test doubles implement the
// virtual primitives over JSON arrays; the typed `send`, `invoke` and `on` below encode and decode through
// the record coder on top of them, so every implementation codes arguments the same way.
// Everything it reports (delegate events, listeners, invocation completions) runs on the main loop.
class HubConnectionInterface {
  public:
    // The result of a server method: its value (null for a void method), or the error.
    using InvocationCompletion = std::function<void(Result<boost::json::value>)>;
    using Listener = HubListeners::Listener;

    // A connection must stay up this long after its handshake before its loss starts the reconnect delays
    // over; one lost sooner counts as a failed attempt, so that a server dropping every connection right
    // after its handshake is not hammered.
    static constexpr double stableConnectionSeconds = 30.0;

    // How a failed attempt says that nothing answered at the hub's address: its host did not resolve, or no
    // connection could be made to it. Any other failure came after the server took the connection.
    static constexpr std::string_view cannotResolve = "Cannot resolve the hub host";
    static constexpr std::string_view cannotConnect = "Cannot connect to the hub";
    static bool nothingAnswered(const Error& error);

    // How the end of a connection says that the server closed it: with the hub's close message (its error
    // after the colon, when it gave one), or with the WebSocket's close. A connection lost any other way (a
    // reset, a time-out, a network gone) was not closed by the server.
    static constexpr std::string_view closedByServer = "The server closed the connection";
    static constexpr std::string_view webSocketClosedByServer = "The server closed the WebSocket (code ";
    struct ServerClose {
        // What the server said of it: its close message's error, or the WebSocket's close code and reason.
        std::string words;
        // The WebSocket was closed because a message was too big for the server (close code 1009).
        bool messageTooBig = false;
        // The server closed it for its time-out: it says that it received nothing, so of no message that it
        // would not take it.
        bool nothingReceived = false;
    };
    static constexpr std::string_view serverTimedOut = "Server timeout elapsed";
    static std::optional<ServerClose> serverClose(const Error& error);

    // How an invocation's failure says that the server answered it with an error: it read the invocation.
    // Any other failure (the connection not open, lost or stopped first) says nothing of whether it was read.
    static constexpr std::string_view serverReported = "The server reported: ";
    static bool answeredByServer(const Result<boost::json::value>& outcome);

    virtual ~HubConnectionInterface() = default;

    // Opens the connection; the delegate hears `connectionDidOpen` or `connectionDidFailToOpen`.
    // Allowed again after a close or a failed open; ignored while connecting, open or reconnecting.
    virtual void start() = 0;
    // Ends the connection, a pending open or automatic reconnect; pending invocations fail.
    virtual void stop() = 0;

    virtual HubConnectionState state() const = 0;
    // The id negotiate gave the open connection; none before it opens and after it closes.
    virtual const std::optional<std::string>& connectionId() const = 0;
    // Held weakly: the connection never keeps its delegate alive.
    virtual std::weak_ptr<HubConnectionDelegate> delegate() const = 0;

    // Calls a hub method with arguments already in JSON, without waiting for a result. Fails when the
    // connection is not open.
    virtual Result<void> sendArguments(const std::string& method, boost::json::array arguments) = 0;
    // Calls a hub method with arguments already in JSON; the completion always runs, on the main loop and
    // never inside this call: with the result, the server's error, or a failure when the connection is
    // not open or closes first.
    virtual void invokeArguments(const std::string& method, boost::json::array arguments,
                                 InvocationCompletion completion) = 0;
    // Registers a handler of the single argument of a hub method the server calls.
    virtual HubListenerHandle addListener(const std::string& method, Listener listener) = 0;
    // While the listeners of a hub message run: the "id"s of the messages in its lists that were left out
    // for their size (see HubMessageFramer), of very many the first ones and the largest of the rest. Empty
    // otherwise.
    virtual std::vector<std::int64_t> leftOutIds() const { return {}; }
    // Told from `connectionWillReconnect`: the loss was the client's own doing (the server closed the
    // connection at a message it would not take), not a failing server's, so the reconnect waits the first of
    // its delays, as after a connection that stayed up.
    virtual void lossWasOwn() {}

    // Calls a hub method without waiting for a result. Fails when the connection is not open or an
    // argument cannot be encoded.
    template <class... Args> Result<void> send(const std::string& method, const Args&... arguments) {
        auto list = HubArgument::list(arguments...);
        if (!list) return Result<void>(list.error());
        return sendArguments(method, std::move(*list));
    }

    // Calls a hub method and hands its completion to the last argument, an InvocationCompletion (see
    // invokeArguments). An argument that cannot be encoded fails the completion, again from the loop.
    template <class... ArgsThenCompletion> void invoke(const std::string& method, ArgsThenCompletion&&... rest) {
        static_assert(sizeof...(ArgsThenCompletion) >= 1, "invoke needs a completion as its last argument");
        auto all = std::forward_as_tuple(std::forward<ArgsThenCompletion>(rest)...);
        constexpr std::size_t count = sizeof...(ArgsThenCompletion) - 1;
        InvocationCompletion completion = std::get<count>(all);
        auto list = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return HubArgument::list(std::get<I>(all)...);
        }(std::make_index_sequence<count>{});
        if (!list) return failInvocationSoon(std::move(completion), list.error());
        invokeArguments(method, std::move(*list), std::move(completion));
    }

    // Registers a handler for a hub method the server calls with one argument, decoded as T by the
    // record coder (a record, a list, a text, an integer, a Boolean, or boost::json::value as is).
    // An argument that does not decode is logged by method name and error path and dropped. Handlers
    // for one method run in registration order; method names match regardless of case. The handle may
    // be dropped: the listener stays until it is removed through the handle.
    template <class T, class Handler> HubListenerHandle on(const std::string& method, Handler handler) {
        return addListener(method, [handler = std::move(handler)](const boost::json::value& argument) -> Result<void> {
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

  protected:
    // Fails `completion` with `error` from the main loop, never inside the caller's own call.
    virtual void failInvocationSoon(InvocationCompletion completion, Error error) = 0;

    // Rules every implementation keeps alike, so that a test double fails and reports as the client does.
    // The failure of a send ("send") or an invocation ("invoke") while the connection is not open.
    static Error notOpen(std::string_view call, const std::string& method);
    // What pending invocations fail with when `stop()` ends the connection.
    static Error stoppedBeforeCompletion();
    // Tells the delegate that `stop()` ended a connection that was `previous`: an open not yet reached
    // fails, anything else closes without an error.
    void reportStopped(HubConnectionState previous) const;
};

} // namespace zorvane
