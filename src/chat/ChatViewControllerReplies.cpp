// The server's replies to the resynchronisation ("SyncMessages") and to the unsent-queue flush
// ("BulkNewChat").
#include "chat/ChatViewController.h"

#include "chat/IncomingMessageRows.h"
#include "platform/foundation/Log.h"
#include "store/DatabaseChat.h"

namespace zorvane {

void ChatViewController::syncMessagesListener(const QueueConversationModel& queueConversationModel) {
    if (!queueConversationModel.listConversationVM) return;
    const auto& items = *queueConversationModel.listConversationVM;
    Log::print("SyncMessagesListener: " + std::to_string(items.size()) + " messages");
    for (const auto& item : items) {
        if (!belongsToConversation(item.conversationUid, conversationUuID)) continue;
        // The server has the message: its queued copy is done.
        if (item.tempChatId && !item.tempChatId->empty()) dbChatObj->deleteUnSendNewChatUsingTempId(*item.tempChatId);
        showMerged(mergeAndStore(getConversationFromSyncItem(item), WhenAlreadyShown::keep));
    }
}

void ChatViewController::bulkNewChatListener(const BulkConversationModel& bulkConversationModel) {
    const auto& items = bulkConversationModel.conversationVMList;
    Log::print("BulkNewChatListener: " + std::to_string(items.size()) + " messages");
    // Only what the reply names leaves the queue; the flush goes on for anything still waiting.
    for (const auto& item : items) {
        if (!item.tempChatId || item.tempChatId->empty()) continue;
        dbChatObj->deleteUnSendNewChatUsingTempId(*item.tempChatId);
        if (!belongsToConversation(item.conversationUid, conversationUuID)) continue;
        showMerged(mergeAndStore(getConversationFromBulkReceiveMsg(item), WhenAlreadyShown::replace));
    }
}

} // namespace zorvane
