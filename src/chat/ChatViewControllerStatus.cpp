// The conversation's status: the rating screen when an agent resolves it, the feedback and the system row.
#include "chat/ChatViewController.h"

#include "chat/ChatInterfaceFiles.h"
#include "chat/ConversationMerge.h"
#include "chat/RateUsVC.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "store/DatabaseChat.h"

namespace zorvane {
namespace {

ResolveFeedBackRequest submittedFeedback(const std::string& conversationUid, const std::string& text,
                                         int rating) {
    return {.conversationUid = conversationUid,
            .feedback = text,
            .callerAppType = 4,
            .rating = rating,
            .isSatisfied = true};
}

bool isResolutionRecordOf(const ConversationsByUUID& row, const std::optional<std::string>& conversationUid) {
    return row.id != 0 && row.type == "system" && row.isResolved == true &&
           row.conversationUid == conversationUid;
}

ConversationsByUUID resolutionRow(const ConversationStatusListenerDataModel& status,
                                  const ResolveFeedBackRequest& feedBackRequest, bool isFeedback,
                                  std::int64_t customerId, std::string tempChatId) {
    ConversationsByUUID row;
    // Id 0: the row is the screen's own, so it never stands as the last message the server has sent.
    row.id = 0;
    // Its own provisional id lets the store and the list find it again, until the server's record of the
    // resolution takes its place.
    row.tempChatId = std::move(tempChatId);
    row.customerId = customerId;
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

} // namespace

void ChatViewController::conversationStatusListener(const ConversationStatusListenerDataModel& status) {
    if (!belongsToConversation(status.conversationUid, conversationUuID)) return;
    if (!status.isResolved) return;
    showFeedBackDialogue();
    conversationStatusChangeModel = status;
    // The answer the rating screen gets is kept even if this screen has gone by then.
    if (auto rate = std::dynamic_pointer_cast<RateUsVC>(presentedViewController()))
        rate->keepAnswer = makeResolutionAnswerKeeper();
}

void ChatViewController::showFeedBackDialogue() {
    auto rate = instantiateMainChatScene<RateUsVC>(RateUsVC::sceneIdentifier);
    if (!rate) return; // the loader has said why
    rate->delegate = std::static_pointer_cast<SendFeedbackProtocol>(self());
    present(rate, true);
}

void ChatViewController::sendFeedbackData(int rating, const std::string& feedback, bool isSkipped) {
    // A screen closed while the rating was asked for still keeps the answer: in the store, for the next one.
    loadResolvedConversationBySkipOrSubmit(feedback, rating, isSkipped, conversationStatusChangeModel);
}

void ChatViewController::loadResolvedConversationBySkipOrSubmit(
    const std::string& feebackText, int rating, bool isSkipClicked,
    const ConversationStatusListenerDataModel& conversationStatusModel) {
    ResolveFeedBackRequest request;
    if (!isSkipClicked) {
        request = submittedFeedback(conversationUuID, feebackText, rating);
        // Kept until it has gone out on an open connection: a drop, a close or a restart before then loses
        // nothing, and a later resolution's rating is an entry of its own.
        dbChatObj->savePendingFeedback(request);
    }
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    if (conversationStatusModel.isResolved && !conversationArrayList.empty())
        addResolutionRow(getConversationFromResolveListener(conversationStatusModel, request, true),
                         conversationStatusModel.conversationId);
    sendPendingFeedback();
}

void ChatViewController::addResolutionRow(ConversationsByUUID row, std::int64_t serverRecordId) {
    // The server's record of this resolution may be shown already (a sync or a page came first): it takes
    // the answer, so that the resolution stays one row.
    if (const auto index = conversationArrayList.indexOfId(serverRecordId);
        index && isResolutionRecordOf(conversationArrayList[*index], row.conversationUid)) {
        conversationArrayList.modify(*index, [&](ConversationsByUUID& shown) {
            shown.rating = row.rating;
            shown.feedback = row.feedback;
            shown.isFeedback = true;
        });
        dbChatObj->saveChatIntoData(true, pageNumber, conversationArrayList[*index]);
        reloadRow(*index);
        return;
    }
    dbChatObj->saveChatIntoData(false, pageNumber, row);
    conversationArrayList.insertAtTop(std::move(row));
    reloadChatTable();
}

ConversationsByUUID ChatViewController::getConversationFromResolveListener(
    const ConversationStatusListenerDataModel& conversationStatusListenerDataModel,
    const ResolveFeedBackRequest& feedBackRequest, bool isFeedback) {
    return resolutionRow(conversationStatusListenerDataModel, feedBackRequest, isFeedback, cusId,
                         generateUuID());
}

bool ChatViewController::sendFeedback(const ResolveFeedBackRequest& request) {
    return chatHubConnection && chatHubConnection->state() == HubConnectionState::connected &&
           chatHubConnection->send("ConversationFeedback", request);
}

void ChatViewController::sendPendingFeedback() {
    if (closed_ || loggedOut_) return;
    for (const auto& pending : dbChatObj->getAllPendingFeedbacks()) {
        if (!sendFeedback(pending.request)) return;
        dbChatObj->deletePendingFeedback(pending.key);
    }
}

std::function<void(int, const std::string&, bool)> ChatViewController::makeResolutionAnswerKeeper() {
    // Holds what the answer needs, not the screen: it runs only once the screen has gone.
    return [store = dbChatObj, status = conversationStatusChangeModel, conversation = conversationUuID,
            customer = cusId, rowId = generateUuID(),
            page = pageNumber](int rating, const std::string& text, bool isSkipped) {
        CustomUserDefaultChat::sheard().saveIsResolved(true);
        if (!store) return;
        ResolveFeedBackRequest request;
        if (!isSkipped) {
            request = submittedFeedback(conversation, text, rating);
            store->savePendingFeedback(request);
        }
        if (status.isResolved)
            store->saveChatIntoData(false, page, resolutionRow(status, request, true, customer, rowId));
    };
}

} // namespace zorvane
