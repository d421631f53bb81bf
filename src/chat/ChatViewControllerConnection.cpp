// The hub access token, the hub connection, its events and reconnection.
#include "chat/ChatViewController.h"

#include "chat/ChatHubConnectionDelegate.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/net/TransferFault.h"
#include "platform/runloop/MainLoop.h"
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
    tokenAskedAt_.reset();
    if (loggedOut_) return;
    if (reply.isSuccess == false || !reply.result || reply.result->empty()) {
        Log::print("Access token request gave no token" + serverSays(reply.message));
        const auto said = ApiError::consoleMessage(reply.message);
        noteOffline(OfflineReason::Kind::refused, said ? *said : "it gave no access token");
        return retryTokenLater();
    }
    tokenRefused_ = false;
    offlineReason_.reset();
    CustomUserDefaultChat::sheard().saveChatToken(*reply.result);
    tokenResult = *reply.result;
    // A new token speaks for no customer until a history request names them: a sync before that is refused.
    customerNamedOnToken_ = false;
    syncSentUnnamed_ = false;
    // A reconnection keeps the pages it has, unless the first one never came; its new token is named first.
    const bool renewal = isCalledFromReconnect && historyAnswered_;
    if (renewal) connectOnceCustomerNamed(*reply.result);
    else connectSignalR(*reply.result);
    getOrganizationData();
    if (!renewal) {
        if (pageNumber == 1) pageOneOwed_ = true;
        getCustomerConversationByUUID(pageNumber, pageSize, conversationUuID, cusId, customerEmail);
    }
}

void ChatViewController::handleTokenFailure(const std::string& text) {
    // A status where the reply carried one, else what failed (a time-out, the key that did not decode),
    // and what the server said of it; never the token.
    const ApiError* error = ApiClient::currentError();
    Log::print("Access token request failed: " + (error ? error->line() + serverSays(error->serverMessage) : text));
    const double waited = tokenAskedAt_ ? services_.mainLoop().clock().uptime() - *tokenAskedAt_ : 0;
    tokenAskedAt_.reset();
    offlineReason_ = tokenFailureReason(error ? *error : ApiError::fromText(text), waited);
    retryTokenLater();
}

OfflineReason ChatViewController::tokenFailureReason(const ApiError& error, double waited) const {
    // Words for a person: the failure text's "Optional(...)" form is the console's, never theirs.
    using Kind = OfflineReason::Kind;
    switch (error.kind) {
    case ApiError::Kind::status: {
        const int status = error.statusCode.value_or(0);
        // A 404 without words of the server's: nothing served there, most likely a root with a path of its
        // own, which the routes are put after. One with words is the server saying why (an unknown channel).
        if (status == 404 && !error.serverMessage)
            return {Kind::wrongAddress,
                    "the server answered 404 for " + services_.apiClient().accessTokenUrl() +
                        ": is the server's address right?",
                    status};
        return {status >= 500 ? Kind::serverFailing : Kind::refused,
                "status " + std::to_string(status) + serverSays(error.serverMessage), status};
    }
    case ApiError::Kind::refused:
        return {Kind::refused, error.serverMessage.value_or("it gave no access token")};
    case ApiError::Kind::decoding:
        return {Kind::unreadableReply, error.reason.empty() ? "the reply does not decode" : error.reason};
    case ApiError::Kind::invalidURL:
    case ApiError::Kind::encoding:
    case ApiError::Kind::transport:
        break;
    }
    // No answer: an address that can be no server's is said as such; a request that waited long was taken
    // by something that listens and does not answer, while one that failed at once found nothing there.
    if (const auto problem = UtilsClassChat::chatRootProblem(UtilsClassChat::sheard().baseUrlChat()))
        return {Kind::wrongAddress, *problem};
    // Something answered, but not as an HTTP server does, or not in TLS.
    if (const auto fault =
            error.kind == ApiError::Kind::transport ? TransferFault::of(error.reason) : std::nullopt)
        return {*fault == TransferFault::Kind::notHttp ? Kind::notHttp : Kind::notTls, error.reason};
    if (error.kind == ApiError::Kind::transport && waited + MainLoop::dueTolerance >= unansweredSeconds)
        return {Kind::notAnswering, "the access token request had no answer in " + wholeSeconds(waited) +
                                        " s (" + error.line() + ")"};
    return {Kind::unreachable, error.line()};
}

void ChatViewController::noteOffline(OfflineReason::Kind kind, std::string words) {
    offlineReason_ = OfflineReason{kind, std::move(words)};
}

std::optional<OfflineReason> ChatViewController::offlineReason() const {
    if (isConversationOnline()) return std::nullopt;
    // A request or an open still under way that has waited long says more than how the last attempt ended.
    const double now = services_.mainLoop().clock().uptime();
    const auto waitedLong = [&](const std::optional<double>& since) {
        return since && now - *since + MainLoop::dueTolerance >= unansweredSeconds;
    };
    if (tokenRequestPending_ && waitedLong(tokenAskedAt_))
        return OfflineReason{OfflineReason::Kind::notAnswering,
                             "the access token request has had no answer for " +
                                 wholeSeconds(now - *tokenAskedAt_) + " s"};
    if (chatHubConnection && chatHubConnection->state() == HubConnectionState::connecting &&
        waitedLong(hubOpeningSince_))
        return OfflineReason{OfflineReason::Kind::hubUnavailable,
                             "the hub has not answered for " + wholeSeconds(now - *hubOpeningSince_) + " s"};
    return offlineReason_;
}

std::string ChatViewController::wholeSeconds(double seconds) {
    return std::to_string(static_cast<long long>(seconds + MainLoop::dueTolerance));
}

std::string ChatViewController::serverSays(const std::optional<std::string>& message) {
    const auto line = ApiError::consoleMessage(message);
    return line ? " (the server says: " + *line + ")" : std::string();
}

void ChatViewController::retryTokenLater() {
    // Without a token no connection can be made: the banner says so while the screen tries again.
    hideAndShowReconnectionLayout(false);
    requestTokenAfter(nextRetryWait(false));
}

void ChatViewController::requestTokenAfter(double wait) {
    if (reconnectTimer) reconnectTimer->invalidate();
    tokenRetry_.cancel();
    if (wait <= 0) return getAccessToken(true, channelId, serverUrl);
    tokenRetry_ = afterDelay(wait, [](ChatViewController& screen) {
        screen.getAccessToken(true, screen.channelId, screen.serverUrl);
    });
}

double ChatViewController::nextRetryWait(bool tokenRenewal) {
    // Every way back once the hub client has given up (a restart, a new token, a token asked again) shares
    // this one back-off, so that a server refusing each in turn is not hammered: a new token after a
    // connection that stayed up goes at once (the old one has simply run out), anything else waits
    // `reconnectInterval`, and each retry after it waits twice as long as the one before, up to the maximum,
    // until a connection stays up again.
    if (!retryDelay_) {
        retryDelay_ = reconnectInterval;
        if (tokenRenewal) return 0;
    }
    const double wait = *retryDelay_;
    retryDelay_ = std::min(wait * 2, maximumRetryDelay);
    return wait;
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
        .withDelegate(chatHubConnectionDelegate)
        .withMaximumMessageSize(maximumReplyBytesSetting());
    // A connection built before (its token refused) is replaced: it must not send nor hear anything more.
    removeHubListeners();
    if (chatHubConnection) chatHubConnection->stop();
    chatHubConnection = services_.makeHubConnection(builder);
    setHubConnectionEventListner();
    startHubConnection();
}

void ChatViewController::startHubConnection() {
    hubOpeningSince_ = services_.mainLoop().clock().uptime();
    chatHubConnection->start();
}

void ChatViewController::connectionDidOpen() {
    if (loggedOut_) return;
    offlineReason_.reset();
    connectedSince_ = services_.mainLoop().clock().uptime();
    hideAndShowReconnectionLayout(true);
    if (reconnectTimer) reconnectTimer->invalidate();
    scheduledTimerForNewChat();
    // The join goes first; the queue follows as soon as it completes, before anything written from now on.
    joinPending_ = true;
    forgetCalls();
}

void ChatViewController::connectionDidFailToOpen(const Error& error) {
    if (loggedOut_) return;
    hideAndShowReconnectionLayout(false);
    // Nothing answering at the hub's address is told apart from a hub that took the connection and would
    // not open it (closed it, answered the upgrade with an error status, never answered).
    if (isTokenRefusal(error))
        noteOffline(OfflineReason::Kind::refused, "the hub refused the access token: " + error.message);
    else if (HubConnectionInterface::nothingAnswered(error))
        noteOffline(OfflineReason::Kind::unreachable, error.message);
    else
        noteOffline(OfflineReason::Kind::hubUnavailable, error.message);
    if (isTokenRefusal(error)) return requestNewTokenBeforeRestart();
    scheduleReconnect(nextRetryWait(false));
}

void ChatViewController::connectionDidClose(const std::optional<Error>& error) {
    // A close the server's log-out asked for is the end of the session, not a drop to recover from.
    if (loggedOut_) return;
    // A close that the widget's own message caused, on a connection the server had joined, says nothing of a
    // failing server: the next connection waits the first step of the back-off, not a longer one each time
    // (the text it was about is failed by then, or at its last tries).
    const bool joined = !joinPending_;
    const bool causedByOwnMessage = settleCallCutBy(error) && joined;
    connectionEnded();
    rememberSyncPoint();
    hideAndShowReconnectionLayout(false);
    if (error && isTokenRefusal(*error)) return requestNewTokenBeforeRestart();
    scheduleReconnect(causedByOwnMessage ? reconnectInterval : nextRetryWait(false));
}

void ChatViewController::connectionWillReconnect(const Error& error) {
    // As at a close: one the customer's own message caused lengthens no wait before the next connection.
    const bool joined = !joinPending_;
    if (!loggedOut_ && settleCallCutBy(error) && joined && chatHubConnection) chatHubConnection->lossWasOwn();
    connectionEnded();
    rememberSyncPoint();
    if (!loggedOut_) hideAndShowReconnectionLayout(false);
}

void ChatViewController::connectionEnded() {
    // A catch-up reply of the lost connection still waiting for another write is not answered: the next join's
    // own catch-up brings what it held, and the catch-up stays owed until that one is stored.
    syncRepliesWaiting_.clear();
    if (!connectedSince_) return;
    const double upFor = services_.mainLoop().clock().uptime() - *connectedSince_;
    if (upFor + MainLoop::dueTolerance >= HubConnectionInterface::stableConnectionSeconds) retryDelay_.reset();
    connectedSince_.reset();
}

void ChatViewController::rememberSyncPoint() {
    if (!syncFrom_) syncFrom_ = CustomUserDefaultChat::sheard().getLastMessageId();
}

void ChatViewController::connectionDidReconnect() {
    if (loggedOut_) return;
    offlineReason_.reset();
    connectedSince_ = services_.mainLoop().clock().uptime();
    rejoin_.cancel();
    rejoin_ = afterDelay(rejoinDelay, [](ChatViewController& screen) { screen.rejoinSteps(); });
    hideAndShowReconnectionLayout(true);
    scheduledTimerForNewChat();
    // What waited in the queue while the connection was down goes out as soon as the rejoin completes,
    // before anything written from now on, so the server gets the messages in the order they were written;
    // texts written meanwhile wait in the queue behind them.
    joinPending_ = true;
    forgetCalls();
}

void ChatViewController::connectionDidSkipMessage(const Error& error) {
    Log::print("Refused a hub message: " + error.message + " Reading the newest history page instead.");
    pageOneOwed_ = true;
    getCustomerConversationByUUID(1, pageSize, conversationUuID, cusId, customerEmail);
}

void ChatViewController::setMaximumReplyBytesSetting(std::size_t bytes) { ApiClient::setMaximumReplyBytes(bytes); }

std::size_t ChatViewController::maximumReplyBytesSetting() { return ApiClient::maximumReplyBytes(); }

void ChatViewController::requestNewTokenBeforeRestart() {
    if (loggedOut_) return;
    tokenRefused_ = true;
    requestTokenAfter(nextRetryWait(true));
}

void ChatViewController::scheduleReconnect(double delay) {
    if (reconnectTimer) reconnectTimer->invalidate();
    reconnectTimer = Timer::scheduled(services_.mainLoop(), delay, false, {}, [weak = weakSelf()](Timer&) {
        auto screen = weak.lock();
        if (!screen || screen->closed_ || screen->loggedOut_ || screen->tokenRefused_ || !screen->chatHubConnection)
            return;
        screen->startHubConnection();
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
    const bool written =
        writeCall("CustomerJoinedFromMobile",
                  HubArgument::list(channelId, cusId, fcmtoken, UtilsClassChat::sheard().callerAppType()),
                  [weak = weakSelf()](Result<boost::json::value> result) {
                      if (result)
                          Log::print("Broadcast invocation completed without errors");
                      else
                          Log::print("error: " + result.error().message);
                      auto screen = weak.lock();
                      if (screen && !screen->closed_) screen->joinCompleted();
                  });
    // A join that could not be written leaves nothing waiting for it (a connection lost meanwhile joins
    // again).
    if (!written) joinCompleted();
    // Every join catches up on what came while no connection was open: after a drop, and on a first
    // connection too, which may open long after the history page it follows (a refused negotiation, a large
    // page). Only with no message stored yet and page 1 still to come is that page the catch-up.
    const bool catchingUp = connectionId && (syncFrom_.has_value() || !pageOneOwed_ ||
                                             CustomUserDefaultChat::sheard().getLastMessageId() != 0);
    syncAwaitsCustomer_ = false;
    if (catchingUp) syncDataWhenOnline();
    // Each join sends again the ratings the server has not taken yet, once its catch-up (the sync) and a
    // page 1 have answered and been paired with them: a rating that a later resolution has overtaken is not
    // sent, nor one the server's record of its resolution carries (taken, its answer lost). A rating that
    // went out before may have been taken since the screen's page 1: it waits for a page 1 asked now.
    feedbackSentThisJoin_.clear();
    syncAnswerAwaited_ = catchingUp && !syncAwaitsCustomer_;
    const bool sentBefore = ratingWentBefore();
    pageOneAwaited_ = !historyAnswered_ || sentBefore;
    feedbackWaitsForCatchUp_ = syncAnswerAwaited_ || pageOneAwaited_;
    if (historyAnswered_ && sentBefore)
        getCustomerConversationByUUID(1, pageSize, conversationUuID, cusId, customerEmail);
    sendPendingFeedback();
    // Receipts owed for rows shown before the connection was open (history page 1 comes first).
    sendPendingReadReceipts();
}

void ChatViewController::rejoinSteps() {
    // A rejoin follows a loss (the client's own reconnect, or the host's network coming back): it catches up
    // from what the store holds now, unless an earlier loss is still unsynced.
    rememberSyncPoint();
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
    // Before the customer's id is known (a new customer's first page names none) no sync can name them: it
    // waits for the id, from where the store stands now, so that what comes meanwhile is caught up all the
    // same.
    if (settings.getCustomerID() == 0) {
        rememberSyncPoint();
        syncAwaitsCustomer_ = true;
        return;
    }
    syncAwaitsCustomer_ = false;
    const std::int64_t lastMessageId = syncFrom_.value_or(settings.getLastMessageId());
    (void)writeCallOf("SyncMessages", settings.getCustomerID(), lastMessageId,
                      settings.getsaveConnectionId());
    syncSentUnnamed_ = !customerNamedOnToken_;
}

void ChatViewController::customerNamed() {
    customerNamedOnToken_ = true;
    // A sync that went before the token spoke for the customer is refused: while it is unanswered, it goes
    // again on the open connection.
    if (!std::exchange(syncSentUnnamed_, false) || !syncFrom_) return;
    syncAwaitsCustomer_ = true;
    customerIdKnown();
}

void ChatViewController::customerIdKnown() {
    // The open connection's join came before the id: its catch-up goes now. A connection that has gone
    // meanwhile leaves it to the next join, from the same point.
    if (!syncAwaitsCustomer_ || !chatHubConnection ||
        chatHubConnection->state() != HubConnectionState::connected || !chatHubConnection->connectionId())
        return;
    // The join's ratings, still waiting, wait for this catch-up too.
    if (feedbackWaitsForCatchUp_) syncAnswerAwaited_ = true;
    syncDataWhenOnline();
}

} // namespace zorvane
