// The conversation's status: the rating screen when an agent resolves it, the feedback and the system row.
#include "chat/ChatViewController.h"

#include "chat/ChatInterfaceFiles.h"
#include "chat/ConversationMerge.h"
#include "chat/RateUsVC.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/hub/HubConnectionInterface.h"
#include "store/DatabaseChat.h"

namespace zorvane {

void ChatViewController::conversationStatusListener(const ConversationStatusListenerDataModel& status) {
    if (!belongsToConversation(status.conversationUid, conversationUuID)) return;
    if (!status.isResolved) return;
    showFeedBackDialogue();
    conversationStatusChangeModel = status;
}

void ChatViewController::showFeedBackDialogue() {
    auto rate = instantiateMainChatScene<RateUsVC>(RateUsVC::sceneIdentifier);
    if (!rate) return; // the loader has said why
    rate->delegate = std::static_pointer_cast<SendFeedbackProtocol>(self());
    present(rate, true);
}

void ChatViewController::sendFeedbackData(int rating, const std::string& feedback, bool isSkipped) {
    if (closed_) return;
    loadResolvedConversationBySkipOrSubmit(feedback, rating, isSkipped, conversationStatusChangeModel);
}

void ChatViewController::loadResolvedConversationBySkipOrSubmit(
    const std::string& feebackText, int rating, bool isSkipClicked,
    const ConversationStatusListenerDataModel& conversationStatusModel) {
    ResolveFeedBackRequest request;
    bool waiting = false;
    if (!isSkipClicked) {
        request = {.conversationUid = conversationUuID,
                   .feedback = feebackText,
                   .callerAppType = 4,
                   .rating = rating,
                   .isSatisfied = true};
        waiting = !sendFeedback(request);
    }
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    if (!conversationStatusModel.isResolved || conversationArrayList.empty()) {
        if (waiting) pendingFeedback_ = PendingFeedback{request, ""};
        return;
    }
    // Feedback still waiting for the connection is not shown as given until it has gone out.
    auto row = getConversationFromResolveListener(conversationStatusModel,
                                                  waiting ? ResolveFeedBackRequest{} : request, !waiting);
    if (waiting) pendingFeedback_ = PendingFeedback{request, *row.tempChatId};
    conversationArrayList.insertAtTop(row);
    dbChatObj->saveChatIntoData(false, pageNumber, row);
    reloadChatTable();
}

ConversationsByUUID ChatViewController::getConversationFromResolveListener(
    const ConversationStatusListenerDataModel& conversationStatusListenerDataModel,
    const ResolveFeedBackRequest& feedBackRequest, bool isFeedback) {
    const auto& status = conversationStatusListenerDataModel;
    ConversationsByUUID row;
    // Id 0: the row is the screen's own, so it never stands as the last message the server has sent.
    row.id = 0;
    // Its own provisional id lets the store and the list find it again.
    row.tempChatId = generateUuID();
    row.customerId = cusId;
    row.toUserId = 0;
    row.agentId = 0;
    row.fromUserId = 0;
    row.tiggerevent = 0;
    row.groupId = -1;
    row.timestamp = status.timestamp;
    row.sender = "";
    row.receiver = "";
    row.groupName = "";
    row.customerName = "";
    row.pageId = "";
    row.pageName = "";
    row.type = "system";
    row.conversationType = "text";
    row.conversationUid = status.conversationUid;
    row.isResolved = status.isResolved;
    row.isFromWidget = false;
    row.isPrivate = false;
    row.rating = feedBackRequest.rating;
    row.feedback = feedBackRequest.feedback;
    row.isFeedback = isFeedback;
    return row;
}

bool ChatViewController::sendFeedback(const ResolveFeedBackRequest& request) {
    return chatHubConnection && chatHubConnection->state() == HubConnectionState::connected &&
           chatHubConnection->send("ConversationFeedback", request);
}

void ChatViewController::sendPendingFeedback() {
    if (!pendingFeedback_ || !sendFeedback(pendingFeedback_->request)) return;
    const auto sent = std::move(*pendingFeedback_);
    pendingFeedback_.reset();
    if (sent.rowTempChatId.empty()) return;
    const auto index = conversationArrayList.indexOfTempChatId(sent.rowTempChatId);
    if (!index) return;
    conversationArrayList.modify(*index, [&](ConversationsByUUID& row) {
        row.rating = sent.request.rating;
        row.feedback = sent.request.feedback;
        row.isFeedback = true;
    });
    dbChatObj->saveChatIntoData(false, pageNumber, conversationArrayList[*index]);
    reloadRow(*index);
}

} // namespace zorvane
