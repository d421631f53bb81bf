// Received messages (the echo of the customer's own and the agents' replies) and the read receipts the
// screen sends for them.
#include "chat/ChatViewController.h"

#include "chat/ConversationMerge.h"
#include "chat/HistoryPageMerge.h"
#include "chat/IncomingMessageRows.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"

#include <algorithm>
#include <any>

namespace zorvane {

void ChatViewController::receiveMessage(const RecieveMessage& recieveMessage) {
    Log::print("ReceiveMessage");
    const auto id = recieveMessage.tempChatId.value_or("");
    const bool ownText = recieveMessage.isFromWidget == true && recieveMessage.type != "welcomeMessage";
    // The echo of a text of the customer's still waiting, placed elsewhere, takes the screen where the newest of
    // theirs went, as its acknowledgement would; one in the conversation shown changes nothing.
    if (ownText)
        followNewestPlaced({{id, recieveMessage.conversationUid.value_or(""), recieveMessage.customerName,
                             recieveMessage.customerId, recieveMessage.groupId}},
                           false);
    // The echo of a row this screen shows leaves the queue with the store's write of its row (on a worker for
    // an attachment, storeEchoOffLoop, as a write here would wait for one of the row's content): never a row
    // left without its server id once its queued copy has gone.
    const bool rowEndsQueuedCopy =
        isEchoOfOwnAttachment(recieveMessage) ||
        (ownText && placeOfAnswer(recieveMessage.tempChatId, recieveMessage.conversationUid).provisional);
    if (!rowEndsQueuedCopy) dbChatObj->deleteUnSendNewChatUsingTempId(id);
    // The server has it: what the session holds of it no longer goes out.
    if (recieveMessage.isFromWidget == true) {
        dbChatObj->settleUnkeptSend(id);
        serverHolds(id);
    }
    clearAttachmentsEchoedBy(recieveMessage);
    sendPrivateMessageResponse(recieveMessage);
}

bool ChatViewController::isEchoOfOwnAttachment(const RecieveMessage& recieveMessage) const {
    return recieveMessage.type == "file" && recieveMessage.tempChatId &&
           belongsToConversation(recieveMessage.conversationUid, conversationUuID) &&
           conversationArrayList.indexOfTempChatId(*recieveMessage.tempChatId);
}

void ChatViewController::callReceiveMessageInBGMode(const Notification& notification) {
    Log::print("Sync Message");
    if (!notification.userInfo) return;
    const auto entry = notification.userInfo->find("Message");
    if (entry == notification.userInfo->end()) return;
    if (const auto* message = std::any_cast<RecieveMessage>(&entry->second))
        storeLive([&] { addNewMessage(*message); });
}

void ChatViewController::addNewMessage(const RecieveMessage& recieveMessage) {
    clearAttachmentsEchoedBy(recieveMessage);
    sendPrivateMessageResponse(recieveMessage);
}

void ChatViewController::clearAttachmentsEchoedBy(const RecieveMessage& recieveMessage) {
    // Only the echo of a file message settles the attachments it carried; other messages leave the
    // pending uploads of a message still on its way alone.
    if (recieveMessage.type != "file" || !recieveMessage.tempChatId) return;
    const auto& echoed = *recieveMessage.tempChatId;
    std::erase_if(uploadFilesData, [&](const UploadNewFilesData& file) { return file.tempChatId == echoed; });
    std::erase_if(fileUploadArrayList, [&](const UploadFilesDataModel& file) { return file.tempChatID == echoed; });
}

void ChatViewController::sendPrivateMessageResponse(const RecieveMessage& recieveMessage) {
    if (!belongsToConversation(recieveMessage.conversationUid, conversationUuID))
        return settleOwnEchoElsewhere(recieveMessage);
    auto row = getConversationFromReceiveMsg(recieveMessage);
    if (recieveMessage.type == "welcomeMessage") {
        dbChatObj->saveChatIntoData(row.id != 0, pageNumber, row);
        // The row shown for a greeting this screen sent is the server's message now, as the stored one is: it
        // takes its id, and so counts among the server's rows as it will when the chat opens again, and its
        // time, so that it stands where the store lists it even when the device's clock disagrees.
        const auto index = recieveMessage.tempChatId
                               ? conversationArrayList.indexOfTempChatId(*recieveMessage.tempChatId)
                               : std::nullopt;
        if (!index || row.id == 0) return;
        conversationArrayList.modify(*index, [&](ConversationsByUUID& shown) {
            shown.id = row.id;
            if (row.timestamp) shown.timestamp = row.timestamp;
            if (row.createdOn) shown.createdOn = row.createdOn;
        });
        showMerged(placeInStoreOrder(conversationArrayList, {MergeResult::Kind::replaced, *index}));
        return;
    }
    // The agent's "We are online" is not shown; the echo of a message of this screen replaces its row
    // whatever the text.
    const bool echoOfOwnRow =
        recieveMessage.tempChatId && conversationArrayList.indexOfTempChatId(*recieveMessage.tempChatId);
    if (echoOfOwnRow || recieveMessage.content != "We are online")
        showMerged(mergeAndStore(std::move(row), WhenAlreadyShown::replace));
    if (recieveMessage.isFromWidget != true && recieveMessage.isSeen != true)
        readRecieptInvoke(recieveMessage.id.value_or(0));
}

void ChatViewController::settleOwnEchoElsewhere(const RecieveMessage& recieveMessage) {
    // A text of the customer's the server put in another conversation than the one shown is settled there all
    // the same, with its server id: shown delivered where the list holds its row, stored wherever the store
    // does, and its queued copy ends in that commit.
    if (recieveMessage.isFromWidget != true || recieveMessage.type == "welcomeMessage") return;
    const auto place = placeOfAnswer(recieveMessage.tempChatId, recieveMessage.conversationUid);
    auto row = getConversationFromReceiveMsg(recieveMessage);
    if (place.provisional) return showMerged(mergeAndStore(std::move(row), WhenAlreadyShown::replace));
    if (!place.stored) return;
    if (!dbChatObj->runInTransaction([&] {
            dbChatObj->deleteUnSendNewChatUsingTempId(row.tempChatId.value_or(""));
            dbChatObj->saveChatIntoData(false, pageNumber, row);
        }))
        dbChatObj->holdUnkeptRow(*uploads_->session(), std::move(row), false, pageNumber);
}

MergeResult ChatViewController::mergeAndStore(ConversationsByUUID row, WhenAlreadyShown whenShown) {
    if (isResolutionRecord(row)) {
        // The store pairs the record with the screen's own row of the resolution; the list follows it.
        std::vector<ConversationsByUUID> rows{std::move(row)};
        bool followed = true;
        dbChatObj->runInTransaction([&] {
            dbChatObj->saveChatIntoData(true, pageNumber, rows[0]);
            followed = pairResolutionRecords(rows);
        });
        showRatingsNotSent();
        if (followed)
            return placeInStoreOrder(conversationArrayList,
                                     mergeIntoConversation(conversationArrayList, std::move(rows[0]), whenShown));
        getAllConversationLocally();
        return {MergeResult::Kind::kept, 0};
    }
    // The copy of a message this device sent is found in the store by its provisional id, any other by its
    // server id.
    const bool byTempChatId = row.tempChatId && conversationArrayList.indexOfTempChatId(*row.tempChatId);
    const auto merged = placeInStoreOrder(conversationArrayList,
                                          mergeIntoConversation(conversationArrayList, std::move(row), whenShown));
    if (merged.kind == MergeResult::Kind::kept) return merged;
    const auto& stored = conversationArrayList[merged.index];
    if (byTempChatId && stored.type == "file") {
        storeEchoOffLoop(stored);
    } else if (!dbChatObj->runInTransaction([&] {
                   // The server's copy of a row of this screen's ends its queued copy in the same commit.
                   if (byTempChatId) dbChatObj->deleteUnSendNewChatUsingTempId(*stored.tempChatId);
                   dbChatObj->saveChatIntoData(!byTempChatId, pageNumber, stored);
               })) {
        // Shown, and held until the store can keep it.
        dbChatObj->holdUnkeptRow(*uploads_->session(), stored, !byTempChatId, pageNumber);
    }
    return merged;
}

void ChatViewController::storeEchoOffLoop(ConversationsByUUID row) {
    // The row this device stored for its attachment holds the file's content, which the store reads and writes
    // again whole with the server's copy: on a worker, so that the loop never waits for it, in one commit with
    // the end of the message's queued copy. The sync point it would move comes back to the loop, which moves it
    // as a live row's (held while a catch-up is owed; left where it is once the screen has gone, for the next
    // join to ask from). Until it is kept no later message moves the sync point past it; a write that fails is
    // held by the customer's session and written again once the store can. Nothing is written after a log-out.
    const auto id = row.id;
    if (id != 0) {
        echoesBeingStored_.insert(id);
        DatabaseChat::keepSyncPointBelow(*uploads_->session(), id);
    }
    attachmentRowWrites().async([weak = weakSelf(), store = dbChatObj, uploads = uploads_, page = pageNumber,
                                 row = std::move(row), id]() mutable {
        std::optional<std::int64_t> point;
        (void)uploads->whileCurrent([&] {
            DatabaseChat::SyncPointHold hold;
            const bool kept = store->runInTransaction([&] {
                store->deleteUnSendNewChatUsingTempId(row.tempChatId.value_or(""));
                store->saveChatIntoData(false, page, row);
            });
            if (!kept) store->holdUnkeptRow(*uploads->session(), std::move(row), false, page);
            point = hold.point();
        });
        DispatchQueue::main().async([weak, uploads, point, id] {
            auto screen = weak.lock();
            if (!screen) return;
            screen->echoesBeingStored_.erase(id);
            if (uploads->hasEnded() || screen->closed_) return;
            screen->answerWaitingSyncReplies();
            if (!point) return;
            if (!screen->catchUpOwed()) return DatabaseChat::moveSyncPoint(*point);
            if (!screen->heldSyncPoint_ || *point > *screen->heldSyncPoint_) screen->heldSyncPoint_ = point;
        });
    });
}

bool ChatViewController::pairResolutionRecords(std::vector<ConversationsByUUID>& rows,
                                               const std::string& ratedRow) {
    // Only a resolution's row, the server's record or the screen's own, makes a new pair.
    if (std::none_of(rows.begin(), rows.end(), isResolutionRow)) return true;
    // The list follows the store: a record paired with an own row takes that row's place.
    bool followed = true;
    std::optional<DatabaseChat::RatedOwnRow> rated;
    if (!ratedRow.empty()) rated = DatabaseChat::RatedOwnRow{ratedRow, storedBeforeStatus_};
    for (const auto& pair : dbChatObj->pairResolutionRecords(conversationUuID, rated)) {
        const auto record =
            std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id == pair.id; });
        if (record != rows.end()) record->tempChatId = pair.tempChatId;
        // A record stored before pairs with an own row shown: the store has the one row.
        else if (conversationArrayList.indexOfTempChatId(pair.tempChatId))
            followed = false;
    }
    return followed;
}

void ChatViewController::showMerged(const MergeResult& merged) {
    if (merged.kind == MergeResult::Kind::kept) return;
    if (merged.kind == MergeResult::Kind::inserted || merged.removed) {
        reloadChatTable();
        scrollToBottom();
    } else {
        reloadRow(merged.index);
    }
}

void ChatViewController::readReceiptListener(const ReadReceiptRequest& readReceiptRequest) {
    if (readReceiptRequest.conversationDetailId == 0) return;
    updateReadReciept(readReceiptRequest);
}

void ChatViewController::updateReadReciept(const ReadReceiptRequest& readReceiptRequest) {
    if (!belongsToConversation(readReceiptRequest.conversationUId, conversationUuID)) return;
    if (conversationArrayList.empty() || readReceiptRequest.conversationDetailId.value_or(0) == 0) return;
    const auto index = conversationArrayList.indexOfId(*readReceiptRequest.conversationDetailId);
    if (!index) return;
    auto seen = rowAfterReadReceipt(conversationArrayList[*index], readReceiptRequest);
    if (!seen) return;
    conversationArrayList.replace(*index, std::move(*seen));
    // The read state only: the stored row stays as it was stored (a bulk item as the server sent it, a
    // welcome row on the organisation's side, a file row with its content). A row whose echo a worker is still
    // storing takes its read state after the echo, on that worker: written now, it would find no row under the
    // server id yet. Nothing is written after a log-out.
    const auto id = *readReceiptRequest.conversationDetailId;
    const bool isSeen = readReceiptRequest.isSeen.value_or(false);
    if (echoesBeingStored_.contains(id)) {
        attachmentRowWrites().async([store = dbChatObj, uploads = uploads_, id, isSeen] {
            (void)uploads->whileCurrent([&] { store->updateSeenState(id, isSeen); });
        });
    } else {
        dbChatObj->updateSeenState(id, isSeen);
    }
    reloadRow(*index);
}

ReadReceiptRequest ChatViewController::readReceiptFor(std::int64_t conversationDetailId) const {
    return ReadReceiptRequest{.conversationUId = conversationUuID,
                              .id = cusId,
                              .conversationDetailId = conversationDetailId,
                              .isSeen = true,
                              .callerAppType = UtilsClassChat::sheard().callerAppType()};
}

void ChatViewController::readRecieptInvoke(std::int64_t conversationDetailId) {
    // A receipt that could not go out leaves the row unseen, so that a later pass sends it again.
    if (!writeCallOf("ReadReceipt", readReceiptFor(conversationDetailId))) return;
    markRowsSeen({conversationDetailId});
}

void ChatViewController::markRowsSeen(const std::vector<std::int64_t>& ids) {
    std::vector<IndexPath> changed;
    dbChatObj->runInTransaction([&] {
        for (const auto id : ids) {
            const auto index = conversationArrayList.indexOfId(id);
            if (!index) continue;
            conversationArrayList.modify(*index, [](ConversationsByUUID& row) { row.isSeen = true; });
            changed.emplace_back(static_cast<int>(*index), 0);
            dbChatObj->updateSeenState(id, true);
        }
    });
    if (changed.empty()) return;
    if (auto table = chatTableView.lock())
        View::performWithoutAnimation([&] { table->reloadRows(changed, TableView::RowAnimation::none); });
}

} // namespace zorvane
