#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/SharedText.h"
#include "records/FileDataModel.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// One chat message as the widget receives, keeps and shows it.
struct ConversationsByUUID {
    // The server's message id; 0 until the server has assigned one.
    std::int64_t id = 0;
    std::optional<std::int64_t> customerId;
    std::optional<std::string> customerConnectionId;
    std::optional<std::string> customerEmail;
    std::optional<std::int64_t> toUserId;
    std::optional<std::int64_t> agentId;
    std::optional<std::int64_t> status;
    // Provisional id (UUID text) of a message the widget sent: ties the echo, store updates and
    // attachment rows to it.
    std::optional<std::string> tempChatId;
    std::optional<std::int64_t> fromUserId;
    std::optional<std::int64_t> groupId;
    std::optional<std::int64_t> conversationId;
    std::optional<std::string> content;
    // UTC text "yyyy-MM-dd'T'HH:mm:ss".
    std::optional<std::string> timestamp;
    std::optional<std::string> sender;
    std::optional<std::string> receiver;
    // "text", "file", "system" or "welcomeMessage".
    std::optional<std::string> type;
    std::optional<std::string> source;
    std::optional<std::string> groupName;
    std::optional<std::int64_t> forwardedTo;
    std::optional<std::int64_t> tiggerevent;
    std::optional<std::string> customerName;
    std::optional<std::string> conversationUid;
    std::optional<bool> isAgentReplied;
    std::optional<bool> isResolved;
    // True for the customer's own messages.
    std::optional<bool> isFromWidget = false;
    std::optional<bool> isPrivate;
    std::optional<std::int64_t> childConversationCount;
    // "multimedia" for a file message, otherwise "text".
    std::optional<std::string> conversationType;
    std::optional<std::string> pageId;
    std::optional<std::string> pageName;
    std::optional<std::string> base64Image = std::string();
    // The content of a file this device sent, as base64 text: shared, so copying a row does not copy it.
    std::optional<SharedText> fileLocalUri;
    std::optional<bool> isRecordUpdated;
    std::optional<bool> isNewMessageReceive;
    std::optional<bool> isDownloading;
    std::optional<bool> isSeen;
    std::optional<bool> isUpdateStatus;
    std::optional<bool> isShowLocalFiles;
    std::optional<bool> isNotNewChat;
    std::optional<bool> isWelcomeMessage;
    std::optional<std::string> caption;
    std::optional<bool> isFailed = false;
    std::optional<bool> isReceived = false;
    std::optional<std::int64_t> topicId;
    // Set by the store from timestamp; rows come back newest createdOn first.
    std::optional<Date> createdOn;
    std::optional<std::string> topicMessage;
    std::optional<std::int64_t> rating;
    std::optional<std::string> feedback;
    std::optional<std::string> voiceDuration;
    std::optional<bool> isFeedback;
    std::optional<std::vector<FileDataModel>> files;
};

BOOST_DESCRIBE_STRUCT(ConversationsByUUID, (),
                      (id, customerId, customerConnectionId, customerEmail, toUserId, agentId, status,
                       tempChatId, fromUserId, groupId, conversationId, content, timestamp, sender, receiver,
                       type, source, groupName, forwardedTo, tiggerevent, customerName, conversationUid,
                       isAgentReplied, isResolved, isFromWidget, isPrivate, childConversationCount,
                       conversationType, pageId, pageName, base64Image, fileLocalUri, isRecordUpdated,
                       isNewMessageReceive, isDownloading, isSeen, isUpdateStatus, isShowLocalFiles,
                       isNotNewChat, isWelcomeMessage, caption, isFailed, isReceived, topicId, createdOn,
                       topicMessage, rating, feedback, voiceDuration, isFeedback, files))

// The argument of "SyncMessagesListener".
struct QueueConversationModel {
    std::optional<std::vector<ConversationsByUUID>> listConversationVM;
};

BOOST_DESCRIBE_STRUCT(QueueConversationModel, (), (listConversationVM))

// The argument of "BulkNewChatListener": the server's records of the re-sent queue.
struct BulkConversationModel {
    std::vector<ConversationsByUUID> conversationVMList;
};

BOOST_DESCRIBE_STRUCT(BulkConversationModel, (), (conversationVMList))

} // namespace zorvane
