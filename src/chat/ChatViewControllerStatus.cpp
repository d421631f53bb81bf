// The conversation's status: the rating screen when an agent resolves it, the feedback and the system row.
#include "chat/ChatViewController.h"

#include "cells/MessageCellTexts.h"
#include "chat/ChatInterfaceFiles.h"
#include "chat/ConversationMerge.h"
#include "chat/HistoryPageMerge.h"
#include "chat/RateUsVC.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "store/DatabaseChat.h"

#include <algorithm>

namespace zorvane {
namespace {

constexpr const char* ratingAfterLogOut =
    "RateUsVC: answered after the customer logged out; the rating is neither kept nor sent";

ResolveFeedBackRequest submittedFeedback(const std::string& conversationUid, const std::string& text,
                                         int rating) {
    return {.conversationUid = conversationUid,
            .feedback = text,
            .callerAppType = 4,
            .rating = rating,
            .isSatisfied = true};
}

ConversationsByUUID resolutionRow(const ConversationStatusListenerDataModel& status,
                                  const ResolveFeedBackRequest& feedBackRequest, bool isFeedback,
                                  std::int64_t customerId, std::string tempChatId) {
    ConversationsByUUID row;
    // Id 0: the row is the screen's own, so it never stands as the last message the server has sent.
    row.id = 0;
    // Its own provisional id lets the store and the list find it again, until the server's record of the
    // resolution takes its place. The status's number is the conversation's, never the row's: a message stored
    // under that id would be overwritten.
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
    // It says what the server's record of the resolution says: the status's words where it has them.
    row.content = resolutionWords(status.notifyMessage, status.agentName);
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
    if (dbChatObj) {
        dbChatObj->supersedePendingFeedback(status.conversationUid, status.timestamp);
        storedBeforeStatus_ = dbChatObj->newestRowKey();
    }
    showRatingsNotSent();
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
    // Its answer belongs to the customer it is shown to, whoever is signed in when it comes.
    if (present(rate, true)) ratingSession_ = CustomerSession::current();
}

void ChatViewController::sendFeedbackData(int rating, const std::string& feedback, bool isSkipped) {
    const auto session = ratingSession_ ? ratingSession_ : uploads_->session();
    // A screen closed while the rating was asked for still keeps the answer: in the store, for the next one.
    const bool kept = session->whileCurrent([&] {
        loadResolvedConversationBySkipOrSubmit(feedback, rating, isSkipped, conversationStatusChangeModel);
    });
    if (!kept) Log::print(ratingAfterLogOut);
}

void ChatViewController::loadResolvedConversationBySkipOrSubmit(
    const std::string& feebackText, int rating, bool isSkipClicked,
    const ConversationStatusListenerDataModel& conversationStatusModel) {
    ResolveFeedBackRequest request;
    if (!isSkipClicked) request = submittedFeedback(conversationUuID, feebackText, rating);
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    auto row = getConversationFromResolveListener(conversationStatusModel, request, true);
    const std::string rowId = row.tempChatId.value_or("");
    // The rating and the row showing it are kept in one commit. The rating stays pending, with the time of
    // the resolution it rates and the row it shows on, until the server answers it: a drop, a close or a
    // restart before then loses nothing. An answer is to the latest status: one still pending for the
    // conversation would now rate this resolution, and goes in the same commit.
    const bool kept = dbChatObj->runInTransaction([&] {
        dbChatObj->supersedePendingFeedback(conversationStatusModel.conversationUid);
        if (!isSkipClicked) dbChatObj->savePendingFeedback(request, conversationStatusModel.timestamp, rowId);
        if (conversationStatusModel.isResolved && !conversationArrayList.empty())
            addResolutionRow(std::move(row));
    });
    showRatingsNotSent();
    if (!kept && !isSkipClicked) sendUnkeptRating(request, rowId, conversationStatusModel.timestamp);
    sendPendingFeedback();
}

void ChatViewController::sendUnkeptRating(const ResolveFeedBackRequest& request, const std::string& rowId,
                                          const std::string& resolvedAt) {
    // The store could not keep it (its disk full): it goes from memory now or not at all, since nothing would
    // send it later, nor tell then whether a later resolution had overtaken it. Its row shows its stars only
    // while it is on its way.
    Log::print("ConversationFeedback: the rating could not be stored; sent without being kept");
    const DatabaseChat::RatingNotSent notSent{.rowTempChatId = rowId,
                                              .resolvedAt = resolvedAt,
                                              .rating = request.rating,
                                              .feedback = request.feedback,
                                              .why = "the store could not keep it and the server did not take it",
                                              .starsTaken = true};
    // Not while the join's catch-up may still bring a later resolution, which it would then rate: a stored
    // rating waits for the catch-up, and nothing would send this one after it.
    if (feedbackWaitsForCatchUp_ || !sendFeedback(std::nullopt, request, notSent)) sayRatingNotSent(notSent);
}

void ChatViewController::sayRatingNotSent(const DatabaseChat::RatingNotSent& rating) {
    // Told to the customer's session, which every screen of theirs shows it from, this one at once.
    DatabaseChat::noteRatingNotSent(rating);
    if (!closed_) showRatingsNotSent();
}

void ChatViewController::addResolutionRow(ConversationsByUUID row) {
    dbChatObj->saveChatIntoData(false, pageNumber, row);
    std::vector<ConversationsByUUID> rows{row};
    const auto ratedRow = row.tempChatId.value_or("");
    // Shown where the store lists it: below the messages written after the resolution.
    placeInStoreOrder(conversationArrayList,
                      {MergeResult::Kind::inserted, conversationArrayList.insertAtTop(std::move(row))});
    // The server's record of this resolution may be stored already (a sync or a page came first): the store
    // pairs them as it pairs a record that comes later, and the list follows it, so the resolution stays one
    // row.
    if (!pairResolutionRecords(rows, ratedRow)) return getAllConversationLocally();
    reloadChatTable();
}

ConversationsByUUID ChatViewController::getConversationFromResolveListener(
    const ConversationStatusListenerDataModel& conversationStatusListenerDataModel,
    const ResolveFeedBackRequest& feedBackRequest, bool isFeedback) {
    return resolutionRow(conversationStatusListenerDataModel, feedBackRequest, isFeedback, cusId,
                         generateUuID());
}

bool ChatViewController::sendFeedback(std::optional<std::int64_t> key, const ResolveFeedBackRequest& request,
                                      std::optional<DatabaseChat::RatingNotSent> unkept) {
    if (!chatHubConnection || chatHubConnection->state() != HubConnectionState::connected) return false;
    // The server's answer settles the rating, whether or not this screen is still there to see it; an error,
    // or a connection gone before the answer, leaves a stored one for the next join.
    return writeCall("ConversationFeedback", HubArgument::list(request),
                     [weak = weakSelf(), store = dbChatObj, session = CustomerSession::current(), key,
                      unkept = std::move(unkept)](Result<boost::json::value> result) {
                         if (!result) {
                             // A log-out ends the connection too: the rating went with the customer's store.
                             Log::print("ConversationFeedback: " + result.error().message +
                                        (session->hasEnded()
                                             ? "; the customer has logged out: the rating is dropped"
                                         : key ? "; sent again at the next join"
                                               : "; it was not stored, and is not sent again"));
                             if (!unkept) return;
                             // Told whether or not this screen is still there: the next one shows it.
                             auto screen = weak.lock();
                             (void)session->whileCurrent([&] {
                                 if (screen)
                                     screen->sayRatingNotSent(*unkept);
                                 else
                                     DatabaseChat::noteRatingNotSent(*unkept);
                             });
                             return;
                         }
                         if (!session->whileCurrent([&] {
                                 if (key) store->deletePendingFeedback(*key);
                             }))
                             return;
                         // The newest page brings the server's record of the resolution with the rating on
                         // it.
                         auto screen = weak.lock();
                         if (!screen || screen->closed_) return;
                         screen->getCustomerConversationByUUID(1, screen->pageSize, screen->conversationUuID,
                                                               screen->cusId, screen->customerEmail);
                     });
}

void ChatViewController::sendPendingFeedback() {
    if (closed_ || loggedOut_ || !dbChatObj) return;
    if (feedbackWaitsForCatchUp_) return;
    if (!chatHubConnection || chatHubConnection->state() != HubConnectionState::connected) return;
    // A rating names no customer: like a visitor's queued text, it goes only where the store is the presented
    // customer's, or anyone's.
    if (!visitorsWorkIsPresented()) return;
    // A later resolution stored before the rating was (or by an earlier version) supersedes it too, and so
    // does one a catch-up brought that the store could not keep: sent, the rating would land on it. One whose
    // removal cannot be written yet stays in the store, unsent, until a commit can drop it.
    const auto superseded = dbChatObj->dropSupersededFeedback(conversationUuID, unstoredResolutions_);
    showRatingsNotSent();
    for (const auto& pending : dbChatObj->getAllPendingFeedbacks()) {
        // A rating goes out only on its own conversation's screen: the request names the conversation.
        if (pending.request.conversationUid != conversationUuID) continue;
        if (std::ranges::find(superseded, pending.key) != superseded.end()) continue;
        // Once for each join.
        if (!feedbackSentThisJoin_.insert(pending.key).second) continue;
        if (pending.sends >= maximumFeedbackSends) {
            Log::print("ConversationFeedback: sent " + std::to_string(pending.sends) +
                       " times without the server taking it; not sent again");
            dbChatObj->deletePendingFeedback(pending.key);
            continue;
        }
        dbChatObj->countPendingFeedbackSend(pending.key);
        if (!sendFeedback(pending.key, pending.request)) return;
    }
}

bool ChatViewController::ratingWentBefore() {
    return dbChatObj && std::ranges::any_of(dbChatObj->getAllPendingFeedbacks(), [&](const auto& pending) {
               return pending.sends > 0 && pending.request.conversationUid == conversationUuID;
           });
}

void ChatViewController::observeStoreGivenBack() {
    NotificationCenter::defaultCenter().addObserver(
        std::weak_ptr<const void>(self()), std::string(DatabaseChat::fileGivenBackNotification), nullptr,
        [weak = weakSelf()](const Notification&) {
            // After the work under way: the change of owner may be carried out while a presentation runs.
            if (auto screen = weak.lock())
                (void)screen->afterDelay(0, [](ChatViewController& shown) { shown.storeGivenBack(); });
        });
}

void ChatViewController::storeGivenBack() {
    // Without a connection, the next join sends them.
    if (closed_ || loggedOut_ || !chatHubConnection || chatHubConnection->state() != HubConnectionState::connected)
        return;
    // One that went out before the store was withheld may have been taken since: a page 1 asked now says.
    if (ratingWentBefore()) {
        pageOneAwaited_ = true;
        feedbackWaitsForCatchUp_ = true;
        getCustomerConversationByUUID(1, pageSize, conversationUuID, cusId, customerEmail);
    }
    sendPendingFeedback();
}

void ChatViewController::showRatingsNotSent() {
    // The list is the session's: a screen of a customer who left takes nothing of the next one's.
    if (!dbChatObj || loggedOut_ || (uploads_ && uploads_->hasEnded())) return;
    noteRatingsNotSent(dbChatObj->takeRatingsNotSent());
}

void ChatViewController::noteRatingsNotSent(std::vector<DatabaseChat::RatingNotSent> ratings) {
    bool changed = false;
    for (auto& dropped : ratings) {
        const auto index = dropped.rowTempChatId.empty()
                               ? std::nullopt
                               : conversationArrayList.indexOfTempChatId(dropped.rowTempChatId);
        // As the store keeps the row: only the stars this device put there go, never those of the server's
        // record.
        if (index && dropped.starsTaken) {
            conversationArrayList.modify(*index, [](ConversationsByUUID& shown) {
                shown.rating.reset();
                shown.feedback.reset();
                shown.isFeedback = false;
            });
            changed = true;
        }
        ratingsNotSent_.push_back(std::move(dropped));
    }
    if (changed) reloadChatTable();
}

std::vector<DatabaseChat::RatingNotSent> ChatViewController::takeRatingsNotSent() {
    showRatingsNotSent();
    return std::exchange(ratingsNotSent_, {});
}

void ChatViewController::catchUpAnswered() {
    if (!feedbackWaitsForCatchUp_ || syncAnswerAwaited_ || pageOneAwaited_) return;
    feedbackWaitsForCatchUp_ = false;
    sendPendingFeedback();
}

std::function<void(int, const std::string&, bool)> ChatViewController::makeResolutionAnswerKeeper() {
    // Holds what the answer needs, not the screen: it runs only once the screen has gone.
    return [store = dbChatObj, status = conversationStatusChangeModel, conversation = conversationUuID,
            customer = cusId, rowId = generateUuID(), page = pageNumber, storedBefore = storedBeforeStatus_,
            session = ratingSession_ ? ratingSession_ : uploads_->session()](
               int rating, const std::string& text, bool isSkipped) {
        const bool kept = session->whileCurrent([&] {
            CustomUserDefaultChat::sheard().saveIsResolved(true);
            if (!store) return;
            ResolveFeedBackRequest request;
            if (!isSkipped) request = submittedFeedback(conversation, text, rating);
            const bool stored = store->runInTransaction([&] {
                store->supersedePendingFeedback(status.conversationUid);
                if (!isSkipped) store->savePendingFeedback(request, status.timestamp, rowId);
                if (!status.isResolved) return;
                // The server's record of the resolution, stored already, pairs with the row as one that comes
                // later would: one resolution stays one row, and the next opening shows the stars on it.
                store->saveChatIntoData(false, page, resolutionRow(status, request, true, customer, rowId));
                store->pairResolutionRecords(status.conversationUid,
                                             DatabaseChat::RatedOwnRow{rowId, storedBefore});
            });
            // No screen shows it, and there is no connection to send it on: the customer is told, by the next
            // screen of theirs, that it was not sent.
            if (stored || isSkipped) return;
            Log::print("ConversationFeedback: the rating could not be stored; not sent");
            DatabaseChat::noteRatingNotSent({.rowTempChatId = rowId,
                                             .resolvedAt = status.timestamp,
                                             .rating = rating,
                                             .feedback = text,
                                             .why = "the store could not keep it and no chat was open to send it"});
        });
        if (!kept) Log::print(ratingAfterLogOut);
    };
}

} // namespace zorvane
