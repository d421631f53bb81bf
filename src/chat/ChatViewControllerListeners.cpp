// The hub listeners of the chat screen and the small handlers that live with them.
#include "chat/ChatViewController.h"

#include "chat/ConversationMerge.h"
#include "chat/RateUsVC.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/Log.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "records/RecieveMessage.h"

#include <utility>

namespace zorvane {
namespace {

// A handler that runs on the screen while it lives and is not closed; the listener holds it weakly. What it
// stores is live (see storeLive), unless it is the catch-up itself.
template <class Payload, class Handler>
HubListenerHandle listen(HubConnectionInterface& connection, const std::string& method,
                         std::weak_ptr<ChatViewController> weak, Handler handler, bool live = true) {
    return connection.on<Payload>(method, [weak = std::move(weak), handler = std::move(handler), live](Payload payload) {
        auto screen = weak.lock();
        if (!screen || screen->isClosed()) return;
        if (!live) return handler(*screen, std::move(payload));
        screen->storeLive([&] { handler(*screen, std::move(payload)); });
    });
}

} // namespace

void ChatViewController::setHubConnectionEventListner() {
    if (!chatHubConnection) return;
    auto& connection = *chatHubConnection;
    const auto weak = weakSelf();
    listenerHandles_.push_back(listen<RecieveMessage>(
        connection, "ReceiveMessage", weak,
        [](ChatViewController& screen, RecieveMessage message) { screen.receiveMessage(message); }));
    listenerHandles_.push_back(listen<Conversations>(
        connection, "NewChatReceiver", weak,
        [](ChatViewController& screen, Conversations conversations) { screen.newChatReceiver(conversations); }));
    // Errors the server reports about a message are not shown.
    listenerHandles_.push_back(
        listen<RecieveMessage>(connection, "onError", weak, [](ChatViewController&, RecieveMessage) {}));
    listenerHandles_.push_back(listen<ReadReceiptRequest>(
        connection, "ReadReceiptListener", weak,
        [](ChatViewController& screen, ReadReceiptRequest receipt) { screen.readReceiptListener(receipt); }));
    listenerHandles_.push_back(listen<TypingIndicatorListenerModel>(
        connection, "TypingIndicatorListener", weak,
        [](ChatViewController& screen, TypingIndicatorListenerModel notice) { screen.typingIndicatorResponse(notice); }));
    listenerHandles_.push_back(listen<QueueConversationModel>(
        connection, "SyncMessagesListener", weak,
        [](ChatViewController& screen, QueueConversationModel reply) { screen.syncMessagesListener(reply); }, false));
    listenerHandles_.push_back(listen<BulkConversationModel>(
        connection, "BulkNewChatListener", weak,
        [](ChatViewController& screen, BulkConversationModel reply) { screen.bulkNewChatListener(reply); }));
    listenerHandles_.push_back(listen<std::string>(
        connection, "ForceLogoutListener", weak,
        [](ChatViewController& screen, std::string message) { screen.forceLogout(message); }));
    listenerHandles_.push_back(listen<ConversationStatusListenerDataModel>(
        connection, "ConversationStatusListener", weak,
        [](ChatViewController& screen, ConversationStatusListenerDataModel status) {
            screen.conversationStatusListener(status);
        }));
}

void ChatViewController::typingIndicatorResponse(const TypingIndicatorListenerModel& typingIndicatorListenerModel) {
    if (!belongsToConversation(typingIndicatorListenerModel.conversationUId, conversationUuID)) return;
    if (auto line = lbl_timedetail.lock()) line->setText("typing...");
    // Each notice keeps the line for its own 3 s: an earlier reset must not end a later notice early.
    typingReset_.cancel();
    typingReset_ = afterDelay(typingResetDelay, [](ChatViewController& screen) {
        if (auto line = screen.lbl_timedetail.lock()) line->setText(std::string(typicalReplyTimeText));
    });
}

void ChatViewController::forceLogout(const std::string& message) {
    if (message.empty()) return;
    // The server has ended the session: nothing more goes out under the old token, and nothing reconnects
    // until the host presents the chat again; what is queued stays in the store for that.
    loggedOut_ = true;
    if (reconnectTimer) reconnectTimer->invalidate();
    for (auto* work : {&tokenRetry_, &rejoin_}) work->cancel();
    if (chatHubConnection) chatHubConnection->stop();
    CustomUserDefaultChat::sheard().saveChatToken(std::nullopt);
    tokenResult.clear();
    Log::print("Forced log-out received");
    auto alert = std::make_shared<AlertController>("Logout", message, AlertController::Style::alert);
    alert->addAction(AlertAction("OK", AlertAction::Style::standard, [weak = weakSelf()](const AlertAction&) {
        if (auto screen = weak.lock()) {
            screen->close();
            screen->dismiss(true);
        }
    }));
    present(alert, true);
}

void ChatViewController::customerLoggedOut() {
    if (closed_) return;
    // What the screen would write or send from now on would land in the next customer's store or go out for
    // the customer who left: it stops as at a forced log-out, and more (its timers, listeners and
    // observers), so that nothing typed, tapped or received reaches anything. It stays shown: the host
    // decides when it goes.
    loggedOut_ = true;
    Log::print("The customer has logged out: the chat screen takes nothing more");
    close();
    // What it held for the customer who left goes with their session: texts behind the greeting, receipts
    // owed, a sync point held back, catch-up replies waiting, a topic's texts to follow, uploads' replies,
    // ratings said not sent.
    textsAfterPreMessage_.clear();
    owedReceipts_.clear();
    receiptsOwed_.clear();
    heldSyncPoint_.reset();
    topicNameFollowUp_.reset();
    topicWelcomeFollowUp_.reset();
    temppChatIdWelcomeMessage.clear();
    tempChatIdTopicWelcomeMsg.clear();
    uploadFilesData.clear();
    unansweredFlushes_.clear();
    forgetCalls();
    queueHeldBack_ = false;
    syncRepliesWaiting_.clear();
    ratingsNotSent_.clear();
    // So does what it showed over itself: the recording panel closes, and a preview, picker, sheet or alert
    // goes, so that no Send, pick or choice made on it is taken for anyone. The rating screen stays, as this
    // screen does; its answer is dropped (sendFeedbackData).
    closeRecordingPanel();
    stoppedRecording_.reset();
    auto shown = presentedViewController();
    if (shown && !std::dynamic_pointer_cast<RateUsVC>(shown) && !shown->isBeingDismissed()) dismiss(true);
}

} // namespace zorvane
