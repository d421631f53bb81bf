// The server's replies to the resynchronisation ("SyncMessages") and to the unsent-queue flush
// ("BulkNewChat"). Each reply is stored in one transaction and updates the table once, whatever its
// length: a reply of thousands of items must not hold the loop for one commit and one redraw per item.
#include "chat/ChatViewController.h"

#include "chat/HistoryPageMerge.h"
#include "chat/IncomingMessageRows.h"
#include "platform/foundation/Log.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"
#include "store/StoreConnection.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <utility>
#include <vector>

namespace zorvane {

namespace {

// The customer's texts a reply's items place, where the server put each.
std::vector<ChatViewController::PlacedText> placedTexts(const std::vector<ConversationsByUUID>& items) {
    std::vector<ChatViewController::PlacedText> placed;
    for (const auto& item : items)
        if (item.tempChatId && item.conversationUid)
            placed.push_back(
                {*item.tempChatId, *item.conversationUid, item.customerName, item.customerId, item.groupId});
    return placed;
}

} // namespace

void ChatViewController::syncMessagesListener(const QueueConversationModel& queueConversationModel) {
    // The writer's turn is taken before the reply is built: a worker that began a large write in between (a
    // document's row) would keep the loop waiting for it. The reply waits instead.
    if (syncRepliesWait() || !StoreConnection::tryTakeWriterTurn()) {
        syncRepliesWaiting_.push_back(queueConversationModel);
        return answerWaitingSyncReplies();
    }
    struct TurnGivenBack {
        ~TurnGivenBack() { StoreConnection::giveBackWriterTurn(); }
    } turnGivenBack;
    struct CatchUp {
        ChatViewController& screen;
        ~CatchUp() {
            screen.syncAnswerAwaited_ = false;
            screen.catchUpAnswered();
        }
    } catchUp{*this};
    // Whatever it holds, once stored this is the answer to the sync after the last loss: the next loss
    // starts afresh. One that could not be stored leaves the sync owed, from where it started.
    const auto answered = [this] {
        syncFrom_.reset();
        catchUpStored();
    };
    if (!queueConversationModel.listConversationVM) return answered();
    const auto& items = *queueConversationModel.listConversationVM;
    // A message left out of the reply for its size would be left out again by every later sync: once the
    // reply is stored, the sync point passes it as it passes those kept.
    const auto leftOut = chatHubConnection ? chatHubConnection->leftOutIds() : std::vector<std::int64_t>{};
    Log::print("SyncMessagesListener: " + std::to_string(items.size()) + " messages");
    // The items come oldest first; the list wants them newest first.
    std::vector<ConversationsByUUID> rows;
    bool followed = true;
    // The customer's texts still waiting that the catch-up shows placed elsewhere take the screen where the
    // newest of them went, as their answers would have.
    followNewestPlaced(placedTexts(items), false);
    const bool stored = dbChatObj->runInTransaction([&] {
        for (const auto& item : items) {
            // The server has the message, in whichever conversation: its queued copy is done, and what it shows
            // of its size counts as the answer's and the echo's do.
            if (item.tempChatId && !item.tempChatId->empty()) {
                dbChatObj->deleteUnSendNewChatUsingTempId(*item.tempChatId);
                serverHolds(*item.tempChatId);
            }
            // A text of this device's the server put in another conversation than the one shown is settled
            // there all the same, in this commit, with its server id.
            const auto place = placeOfAnswer(item.tempChatId, item.conversationUid);
            if (!place.stored) continue;
            auto row = getConversationFromSyncItem(item);
            if (!place.listed) {
                dbChatObj->saveChatIntoData(false, pageNumber, row);
                continue;
            }
            // A message shown with its server id stays as shown; a provisional row takes the server's copy,
            // found in the store by its provisional id.
            const auto shown = conversationArrayList.indexOfSameMessage(row);
            if (shown && conversationArrayList[*shown].id != 0) {
                // Shown as it came, and stored now if the store could not keep it then (its disk was full);
                // either way the sync point may pass it.
                if (row.id == 0 || echoesBeingStored_.contains(row.id)) continue;
                if (dbChatObj->chechIfMessageExist(row.id)) DatabaseChat::passSyncPoint(row.id);
                else dbChatObj->saveChatIntoData(true, pageNumber, row);
                continue;
            }
            const bool isProvisional = row.tempChatId && conversationArrayList.indexOfTempChatId(*row.tempChatId);
            dbChatObj->saveChatIntoData(!isProvisional, pageNumber, row);
            rows.push_back(std::move(row));
        }
        followed = pairResolutionRecords(rows);
        if (!leftOut.empty()) DatabaseChat::passSyncPoint(*std::max_element(leftOut.begin(), leftOut.end()));
    });
    showRatingsNotSent();
    if (!stored) {
        // Shown all the same, each where its time puts it as a live message is (the store, read again, lacks
        // them): the next sync starts where this one did, brings them again and stores those shown.
        Log::print("SyncMessagesListener: the messages could not be stored; they are shown, and the next sync "
                   "starts where this one did");
        return showUnstored(std::move(rows));
    }
    answered();
    if (rows.empty()) return;
    std::reverse(rows.begin(), rows.end());
    // A message missed during a drop may be older than one shown since (the flush of a queued text): it
    // goes where its time puts it, and when that is between rows shown, the store has them in order.
    if (!followed || !mergeHistoryPage(conversationArrayList, std::move(rows)))
        return getAllConversationLocally();
    reloadChatTable();
    scrollToBottom();
}

void ChatViewController::storeLive(const std::function<void()>& work) {
    if (!catchUpOwed()) return work();
    DatabaseChat::SyncPointHold hold;
    work();
    if (hold.point() && (!heldSyncPoint_ || *hold.point() > *heldSyncPoint_)) heldSyncPoint_ = hold.point();
}

void ChatViewController::catchUpStored() {
    if (catchUpOwed() || !heldSyncPoint_) return;
    DatabaseChat::moveSyncPoint(*std::exchange(heldSyncPoint_, std::nullopt));
}

void ChatViewController::bulkNewChatListener(const BulkConversationModel& bulkConversationModel) {
    const auto& items = bulkConversationModel.conversationVMList;
    Log::print("BulkNewChatListener: " + std::to_string(items.size()) + " messages");
    // A text of this screen's that the server placed in the conversation it keeps for the customer (the first
    // it takes of a customer it did not know, or of a store written before they were named) takes the screen
    // there, as its own acknowledgement would: its row is then answered here, and what else waits goes there.
    // A reply can place the customer's texts in more than one conversation: the customer is where the server
    // put the newest of them, and the screen follows that one, once (each follow writes the settings).
    followNewestPlaced(placedTexts(items));
    for (const auto& item : items)
        if (item.tempChatId) messageAnswered(*item.tempChatId);
    std::vector<MergeResult> merged;
    std::vector<std::pair<ConversationsByUUID, bool>> written;
    const bool kept = dbChatObj->runInTransaction([&] {
        // Only what the reply names leaves the queue; the flush goes on for anything still waiting.
        for (const auto& item : items) {
            if (!item.tempChatId || item.tempChatId->empty()) continue;
            dbChatObj->deleteUnSendNewChatUsingTempId(*item.tempChatId);
            dbChatObj->settleUnkeptSend(*item.tempChatId);
            serverHolds(*item.tempChatId);
            // The provisional row is found by its id. A text of this device's the server put in another
            // conversation than the one shown is settled there all the same, with its server id: its queued
            // copy is gone, and a row left without one would be failed with a resend at the next opening.
            const auto place = placeOfAnswer(item.tempChatId, item.conversationUid);
            if (!place.stored) continue;
            // The store keeps the item as the server sent it (source, status, conversationId, customerEmail,
            // isWelcomeMessage), with the content the device holds of its file; the list shows its converted row,
            // delivered, where it already holds the text's row.
            if (place.listed)
                merged.push_back(mergeIntoConversation(conversationArrayList, getConversationFromBulkReceiveMsg(item),
                                                       WhenAlreadyShown::replace));
            dbChatObj->saveChatIntoData(!place.provisional, pageNumber, item);
            written.emplace_back(getConversationFromBulkReceiveMsg(item), !place.provisional);
        }
    });
    // The server's copies the store could not keep are held until it can.
    if (!kept)
        for (auto& [row, byServerId] : written)
            dbChatObj->holdUnkeptRow(*uploads_->session(), std::move(row), byServerId, pageNumber);
    sendNextInTurn();
    // A queued message the server took after a drop can be newer than messages shown since it was written;
    // where its row no longer stands in time order, the store has the conversation in order.
    if (!mergedInStoreOrder(conversationArrayList, merged, true)) return getAllConversationLocally();
    showAllMerged(merged);
}

void ChatViewController::showAllMerged(const std::vector<MergeResult>& merged) {
    std::vector<IndexPath> replaced;
    bool reshaped = false;
    for (const auto& result : merged) {
        if (result.kind == MergeResult::Kind::kept) continue;
        if (result.kind == MergeResult::Kind::inserted || result.removed) reshaped = true;
        else replaced.emplace_back(static_cast<int>(result.index), 0);
    }
    // Rows came or went: the indexes of the replaced ones moved with them, and one reload shows it all.
    if (reshaped) {
        reloadChatTable();
        scrollToBottom();
        return;
    }
    if (replaced.empty()) return;
    auto table = chatTableView.lock();
    if (!table) return;
    View::performWithoutAnimation([&] { table->reloadRows(replaced, TableView::RowAnimation::none); });
}

bool ChatViewController::syncRepliesWait() const {
    return !syncRepliesWaiting_.empty() || !echoesBeingStored_.empty() || StoreConnection::writerTakenByOthers();
}

void ChatViewController::answerWaitingSyncReplies() {
    if (syncRepliesWaiting_.empty() || closed_) return;
    if (!echoesBeingStored_.empty()) return; // each echo that comes back asks again
    if (StoreConnection::writerTakenByOthers()) {
        if (std::exchange(writerFreeAwaited_, true)) return;
        return StoreConnection::whenWriterFree([weak = weakSelf()] {
            DispatchQueue::main().async([weak] {
                auto screen = weak.lock();
                if (!screen) return;
                screen->writerFreeAwaited_ = false;
                screen->answerWaitingSyncReplies();
            });
        });
    }
    // One that finds another write begun meanwhile waits again, with those behind it, in the same order.
    for (const auto& reply : std::exchange(syncRepliesWaiting_, {})) syncMessagesListener(reply);
}

} // namespace zorvane
