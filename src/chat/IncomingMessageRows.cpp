/*
 * Builds the ConversationsByUUID rows the chat shows and stores from what the server sends:
 * received messages, read receipts, bulk and sync items, and new-chat acknowledgements. The
 * builders of shown rows end in markDelivered, so echoes, agent messages, bulk items and sync
 * items share one set of flags. The two plain conversions instead start from clearStatusFlags and
 * set only isReceived. Every builder copies tempChatId unchanged, which is how a later item of the
 * same message lands on the same row. Shown rows take conversationType from conversationTypeFor;
 * the plain conversions leave it empty or copy it.
 */
#include "chat/IncomingMessageRows.h"

#include "chat/ChatTimeTexts.h"
#include "chat/OutgoingMessageRow.h"

#include <string>
#include <vector>

namespace zorvane {

namespace {

// Sets all twelve status flags false, so a plain conversion starts from the same state whatever
// the record's own defaults are; a flag added to the record but not listed here keeps its default.
void clearStatusFlags(ConversationsByUUID& row) {
    row.isAgentReplied = false;
    row.isResolved = false;
    row.isRecordUpdated = false;
    row.isNewMessageReceive = false;
    row.isDownloading = false;
    row.isSeen = false;
    row.isUpdateStatus = false;
    row.isShowLocalFiles = false;
    row.isNotNewChat = false;
    row.isWelcomeMessage = false;
    row.isFailed = false;
    row.isReceived = false;
}

} // namespace

// Only these five flags change; isAgentReplied, isResolved, isWelcomeMessage and the rest keep
// what the row had. For example, a sync item that arrives with isSeen true leaves here with isSeen
// false.
void markDelivered(ConversationsByUUID& row) {
    row.isUpdateStatus = true;
    row.isNotNewChat = true;
    row.isSeen = false;
    row.isFailed = false;
    row.isReceived = true;
}

// Only the four numeric ids collapse to 0 when missing; the other optional fields are copied as
// they are, so a missing sender stays missing rather than becoming "".
ConversationsByUUID getConversationFromReceiveMsg(const RecieveMessage& recieveMessage) {
    const RecieveMessage& m = recieveMessage;
    ConversationsByUUID row;
    row.id = m.id.value_or(0);
    row.customerId = m.customerId.value_or(0);
    row.toUserId = m.toUserId.value_or(0);
    row.agentId = m.agentId.value_or(0);
    row.tempChatId = m.tempChatId;
    row.fromUserId = m.fromUserId;
    row.groupId = m.groupId;
    row.tiggerevent = m.tiggerevent;
    row.content = m.content;
    row.timestamp = m.timestamp;
    row.sender = m.sender;
    row.receiver = m.receiver;
    row.groupName = m.groupName;
    row.customerName = m.customerName;
    row.conversationUid = m.conversationUid;
    row.pageId = m.pageId;
    row.pageName = m.pageName;
    row.type = m.type;
    row.isFromWidget = m.isFromWidget;
    row.isPrivate = m.isPrivate;
    row.conversationType = conversationTypeFor(m.type);
    row.caption = m.caption.value_or("");
    row.createdOn = convertTimeStampToDate(m.timestamp.value_or(""));
    row.voiceDuration = m.voiceDuration;
    row.files = m.files.value_or(std::vector<FileDataModel>{});
    markDelivered(row);
    return row;
}

// Only the listed fields are copied onto a fresh row, so everything else (source, fileLocalUri,
// isWelcomeMessage, rating) takes the record's defaults. Unlike markDelivered, isReceived is not
// set here.
ConversationsByUUID getConversationFromRedReciept(const ConversationsByUUID& recieveMessage) {
    const ConversationsByUUID& from = recieveMessage;
    ConversationsByUUID row;
    row.id = from.id;
    row.agentId = from.agentId;
    row.fromUserId = from.fromUserId;
    row.groupId = from.groupId;
    row.groupName = from.groupName;
    row.receiver = from.receiver;
    row.pageId = from.pageId;
    row.pageName = from.pageName;
    row.createdOn = from.createdOn;
    row.type = from.type;
    row.conversationUid = from.conversationUid;
    row.toUserId = from.toUserId;
    row.customerName = from.customerName;
    row.sender = from.sender;
    row.customerId = from.customerId;
    row.content = from.content;
    row.files = from.files;
    row.isFromWidget = from.isFromWidget;
    row.isPrivate = from.isPrivate;
    row.timestamp = from.timestamp;
    row.tiggerevent = from.tiggerevent;
    // Kept so that a late echo or bulk reply of this message still finds its row.
    row.tempChatId = from.tempChatId;
    row.conversationType = conversationTypeFor(from.type);
    row.caption = from.caption.value_or("");
    row.voiceDuration = from.voiceDuration.value_or("");
    row.isUpdateStatus = true;
    row.isNotNewChat = true;
    row.isSeen = false;
    row.isFailed = false;
    return row;
}

// The check is against true, so a row whose isFromWidget is missing counts as the agent's side and
// yields no row, just like false.
std::optional<ConversationsByUUID> rowAfterReadReceipt(const ConversationsByUUID& row,
                                                       const ReadReceiptRequest& receipt) {
    if (row.isFromWidget != true) return std::nullopt;
    // The read state alone: the row keeps what it was stored with (the server's fields, its local content,
    // its side), which a rebuilt copy would lose in the store.
    ConversationsByUUID seen = row;
    seen.isUpdateStatus = true;
    seen.isSeen = receipt.isSeen;
    return seen;
}

// Every optional field except id and tempChatId is replaced by a default (0, "", false or an empty
// list), so the shown row never holds a missing value for them. id is copied as it comes.
ConversationsByUUID getConversationFromBulkReceiveMsg(const ConversationsByUUID& recieveMessage) {
    const ConversationsByUUID& item = recieveMessage;
    ConversationsByUUID row;
    row.conversationType = conversationTypeFor(item.type);
    row.type = item.type.value_or("");
    row.conversationUid = item.conversationUid.value_or("");
    row.toUserId = item.toUserId.value_or(0);
    row.customerName = item.customerName.value_or("");
    row.sender = item.sender.value_or("");
    row.agentId = item.agentId.value_or(0);
    row.customerId = item.customerId.value_or(0);
    row.content = item.content.value_or("");
    row.files = item.files.value_or(std::vector<FileDataModel>{});
    row.fromUserId = item.fromUserId.value_or(0);
    row.isFromWidget = item.isFromWidget.value_or(false);
    row.isPrivate = item.isPrivate.value_or(false);
    row.groupId = item.groupId.value_or(0);
    row.groupName = item.groupName.value_or("");
    row.timestamp = item.timestamp.value_or("");
    row.receiver = item.receiver.value_or("");
    row.pageId = item.pageId.value_or("");
    row.pageName = item.pageName.value_or("");
    row.tiggerevent = item.tiggerevent.value_or(0);
    row.id = item.id;
    row.caption = item.caption.value_or("");
    row.voiceDuration = item.voiceDuration.value_or("");
    // Kept so that the echo or a sync item of the same message finds this row.
    row.tempChatId = item.tempChatId;
    markDelivered(row);
    return row;
}

// The whole item is copied so the server's fields survive. Only conversationType is recomputed
// from type; for example, an item of type "file" becomes "multimedia" whatever conversationType it
// carried.
ConversationsByUUID getConversationFromSyncItem(const ConversationsByUUID& item) {
    ConversationsByUUID row = item;
    row.conversationType = conversationTypeFor(item.type);
    markDelivered(row);
    return row;
}

// Unlike getConversationFromReceiveMsg, conversationType is set to "" rather than derived, and the
// other ids stay optional. Only id collapses to 0.
ConversationsByUUID convertReceiveIntoConversationsByUUID(const RecieveMessage& recieveMessage) {
    const RecieveMessage& m = recieveMessage;
    ConversationsByUUID row;
    clearStatusFlags(row);
    row.id = m.id.value_or(0);
    row.customerId = m.customerId;
    row.toUserId = m.toUserId;
    row.agentId = m.agentId;
    row.tempChatId = m.tempChatId;
    row.fromUserId = m.fromUserId;
    row.groupId = m.groupId;
    row.content = m.content;
    row.timestamp = m.timestamp;
    row.sender = m.sender;
    row.receiver = m.receiver;
    row.type = m.type;
    row.groupName = m.groupName;
    row.forwardedTo = m.forwardedTo;
    row.tiggerevent = m.tiggerevent;
    row.customerName = m.customerName;
    row.conversationUid = m.conversationUid;
    row.isFromWidget = m.isFromWidget;
    row.isPrivate = m.isPrivate;
    row.pageId = m.pageId;
    row.pageName = m.pageName;
    row.isSeen = m.isSeen;
    row.caption = m.caption;
    row.files = m.files;
    row.customerConnectionId = "";
    row.customerEmail = "";
    row.source = "";
    row.conversationType = "";
    row.base64Image = "";
    row.fileLocalUri = "";
    row.status = 0;
    row.conversationId = 0;
    row.childConversationCount = 0;
    row.isReceived = true;
    return row;
}

// id is forced to 0 whatever the acknowledgement holds; the server's conversation is carried by
// conversationId. isReceived stays false from clearStatusFlags.
ConversationsByUUID convertConversationsIntoConversationsByUUID(const Conversations& recieveMessage) {
    const Conversations& c = recieveMessage;
    ConversationsByUUID row;
    clearStatusFlags(row);
    row.id = 0;
    row.status = c.status.value_or(0);
    row.customerId = c.customerId;
    row.customerConnectionId = c.customerConnectionId;
    row.customerEmail = c.customerEmail;
    row.toUserId = c.toUserId;
    row.agentId = c.agentId;
    row.tempChatId = c.tempChatId;
    row.fromUserId = c.fromUserId;
    row.groupId = c.groupId;
    row.conversationId = c.conversationId;
    row.content = c.content;
    row.timestamp = c.timestamp;
    row.sender = c.sender;
    row.receiver = c.receiver;
    row.type = c.type;
    row.source = c.source;
    row.groupName = c.groupName;
    row.forwardedTo = c.forwardedTo;
    row.customerName = c.customerName;
    row.conversationUid = c.conversationUid;
    row.isFromWidget = c.isFromWidget;
    row.conversationType = c.conversationType;
    row.caption = c.caption;
    row.files = c.files;
    row.tiggerevent = 0;
    row.childConversationCount = 0;
    row.pageId = "";
    row.pageName = "";
    row.base64Image = "";
    row.fileLocalUri = "";
    row.isPrivate = false;
    return row;
}

} // namespace zorvane
