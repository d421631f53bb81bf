#pragma once

#include "records/Conversations.h"
#include "records/ConversationsByUUID.h"
#include "records/ReadReceiptRequest.h"
#include "records/RecieveMessage.h"

#include <optional>

namespace zorvane {

// Rows made from what the server sends. Every conversion keeps the message's tempChatId, so that a
// provisional row, its echo, its bulk reply and its sync item all stay one row.

// The flags of a row the server has: delivered (isNotNewChat and isUpdateStatus true, isSeen
// false), not failed, received. Echoes, agent messages, bulk items and sync items all get them.
void markDelivered(ConversationsByUUID& row);

// A received message (the echo of the customer's own, or an agent's) as a delivered row: missing ids
// read 0, missing caption "", createdOn from its server time (none when that does not parse), missing
// files an empty list.
ConversationsByUUID getConversationFromReceiveMsg(const RecieveMessage& recieveMessage);

// A fresh copy of a list row for a read receipt: its identifiers, texts, side and files, marked
// delivered and not yet seen; source, local file state, welcome mark and rating are not carried over.
ConversationsByUUID getConversationFromRedReciept(const ConversationsByUUID& recieveMessage);

// The row a read receipt leaves: the customer's own row as it was, with the receipt's seen state (and marked
// delivered); none for a row of the agent's side, which a receipt does not change.
std::optional<ConversationsByUUID> rowAfterReadReceipt(const ConversationsByUUID& row,
                                                       const ReadReceiptRequest& receipt);

// An item of the bulk reply (the server's record of a re-sent queued message) as the row shown:
// identifiers, texts, side and files with empty defaults, marked delivered.
ConversationsByUUID getConversationFromBulkReceiveMsg(const ConversationsByUUID& recieveMessage);

// An item of the sync reply as the row shown: the item as the server sent it, with the same kind and
// delivered flags as a received message.
ConversationsByUUID getConversationFromSyncItem(const ConversationsByUUID& item);

// Plain field-for-field rows of a received message and of a new-chat acknowledgement, every flag
// false but isReceived (true for the received message).
ConversationsByUUID convertReceiveIntoConversationsByUUID(const RecieveMessage& recieveMessage);
ConversationsByUUID convertConversationsIntoConversationsByUUID(const Conversations& recieveMessage);

} // namespace zorvane
