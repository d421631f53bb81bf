// The hub access token, the hub connection, its events and reconnection.
#include "chat/ChatViewController.h"

#include "chat/ChatHubConnectionDelegate.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/runloop/Timer.h"

#include <algorithm>
#include <utility>

namespace zorvane {
namespace {

// The hub refuses a token it no longer accepts with 401 on negotiate.
bool isTokenRefusal(const Error& error) {
    return error.kind == ErrorKind::http && error.message.find("status 401") != std::string::npos;
}

} // namespace

void ChatViewController::handleTokenReply(const WebResponnse& reply, bool isCalledFromReconnect) {
    if (loggedOut_) return;
    if (reply.isSuccess == false) return retryTokenLater();
    if (!reply.result || reply.result->empty()) return retryTokenLater();
    nextTokenRetryDelay_ = firstTokenRetryDelay;
    tokenRefused_ = false;
    CustomUserDefaultChat::sheard().saveChatToken(*reply.result);
    tokenResult = *reply.result;
    // A reconnection keeps the pages it has, unless the first one never came; its new token is named first.
    const bool renewal = isCalledFromReconnect && historyAnswered_;
    if (renewal) connectOnceCustomerNamed(*reply.result);
    else connectSignalR(*reply.result);
    getOrganizationData();
    if (!renewal) getCustomerConversationByUUID(pageNumber, pageSize, conversationUuID, cusId, customerEmail);
}

void ChatViewController::handleTokenFailure(const std::string& text) {
    // The failure text is a status or a decoding error, never the token.
    Log::print("Access token request failed: " + text);
    retryTokenLater();
}

void ChatViewController::retryTokenLater() {
    const double delay = nextTokenRetryDelay_;
    nextTokenRetryDelay_ = std::min(nextTokenRetryDelay_ * 2, maximumTokenRetryDelay);
    tokenRetry_.cancel();
    tokenRetry_ = afterDelay(delay, [](ChatViewController& screen) {
        screen.getAccessToken(true, screen.channelId, screen.serverUrl);
    });
}

void ChatViewController::connectSignalR(const std::string& resultToken) {
    auto url = URL::make(serverUrl);
    if (!url) {
        Log::print("Chat hub address is not a URL");
        return;
    }
    HubConnectionBuilder builder(*url);
    builder.withLogging(HubLogLevel::warning)
        .withAutoReconnect(HubConnectionBuilder::defaultReconnectDelays())
        .withHttpConnectionOptions([resultToken](HttpConnectionOptions& options) {
            options.accessTokenProvider = [resultToken] { return resultToken; };
        })
        .withDelegate(chatHubConnectionDelegate);
    // A connection built before (its token refused) is replaced: it must not send nor hear anything more.
    removeHubListeners();
    if (chatHubConnection) chatHubConnection->stop();
    chatHubConnection = services_.makeHubConnection(builder);
    setHubConnectionEventListner();
    chatHubConnection->start();
}

void ChatViewController::connectionDidOpen() {
    if (loggedOut_) return;
    hideAndShowReconnectionLayout(true);
    if (reconnectTimer) reconnectTimer->invalidate();
    scheduledTimerForNewChat();
    // What waited in the queue goes out before anything written from now on (see below).
    sendBulkMessagesEvent();
}

void ChatViewController::connectionDidFailToOpen(const Error& error) {
    if (loggedOut_) return;
    if (isTokenRefusal(error)) return requestNewTokenBeforeRestart();
    scheduleReconnect();
}

void ChatViewController::connectionDidClose(const std::optional<Error>& error) {
    // A close the server's log-out asked for is the end of the session, not a drop to recover from.
    if (loggedOut_) return;
    hideAndShowReconnectionLayout(false);
    if (error && isTokenRefusal(*error)) return requestNewTokenBeforeRestart();
    scheduleReconnect();
}

void ChatViewController::connectionWillReconnect(const Error&) {
    if (!loggedOut_) hideAndShowReconnectionLayout(false);
}

void ChatViewController::connectionDidReconnect() {
    if (loggedOut_) return;
    rejoin_.cancel();
    rejoin_ = afterDelay(rejoinDelay, [](ChatViewController& screen) { screen.rejoinSteps(); });
    hideAndShowReconnectionLayout(true);
    scheduledTimerForNewChat();
    // What waited in the queue while the connection was down goes out at once, before anything written
    // from now on, so the server gets the messages in the order they were written; left to the timer,
    // newer messages would overtake them.
    sendBulkMessagesEvent();
}

void ChatViewController::requestNewTokenBeforeRestart() {
    if (loggedOut_) return;
    if (reconnectTimer) reconnectTimer->invalidate();
    tokenRefused_ = true;
    getAccessToken(true, channelId, serverUrl);
}

void ChatViewController::scheduleReconnect() {
    if (reconnectTimer) reconnectTimer->invalidate();
    reconnectTimer = Timer::scheduled(services_.mainLoop(), reconnectInterval, false, {}, [weak = weakSelf()](Timer&) {
        auto screen = weak.lock();
        if (!screen || screen->closed_ || screen->loggedOut_ || screen->tokenRefused_ || !screen->chatHubConnection)
            return;
        screen->chatHubConnection->start();
    });
}

void ChatViewController::customerJoined() {
    if (!chatHubConnection) return;
    const auto& connectionId = chatHubConnection->connectionId();
    // The id itself stays off the console.
    if (connectionId) {
        CustomUserDefaultChat::sheard().saveConnectionId(connectionId);
        Log::print("Generate connectionID: (stored)");
    }
    chatHubConnection->invoke("CustomerJoinedFromMobile", channelId, cusId, fcmtoken,
                              UtilsClassChat::sheard().callerAppType(),
                              HubConnectionInterface::InvocationCompletion([](Result<boost::json::value> result) {
                                  if (result) Log::print("Broadcast invocation completed without errors");
                                  else Log::print("error: " + result.error().message);
                              }));
    // A connection that opens again after a close has missed what came meanwhile.
    if (hasOpenedBefore_ && connectionId) syncDataWhenOnline();
    hasOpenedBefore_ = true;
    sendPendingFeedback();
}

void ChatViewController::rejoinSteps() {
    // customerJoined resynchronises too, since the connection had opened before.
    hasOpenedBefore_ = true;
    customerJoined();
}

void ChatViewController::reconnectServer() {
    if (loggedOut_) return;
    rejoin_.cancel();
    rejoin_ = afterDelay(rejoinDelay, [](ChatViewController& screen) { screen.rejoinSteps(); });
}

void ChatViewController::syncDataWhenOnline() {
    if (!chatHubConnection) return;
    auto& settings = CustomUserDefaultChat::sheard();
    const std::int64_t lastMessageId = settings.getLastMessageId();
    (void)chatHubConnection->send("SyncMessages", settings.getCustomerID(), lastMessageId,
                                  settings.getsaveConnectionId());
}

} // namespace zorvane
