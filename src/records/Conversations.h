#pragma once

#include "platform/json/RecordCoder.h"
#include "records/FileDataModel.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// The server's acknowledgement of a new chat, on "NewChatReceiver". Only ever decoded; every key may
// be missing.
struct Conversations {
    // Server id of the acknowledged message; the follow-up carries it as conversationDetailId.
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> customerId;
    std::optional<std::string> customerConnectionId;
    std::optional<std::string> customerEmail;
    std::optional<std::int64_t> toUserId;
    std::optional<std::int64_t> agentId;
    std::optional<std::int64_t> status;
    std::optional<std::string> tempChatId;
    std::optional<std::int64_t> fromUserId;
    std::optional<std::int64_t> groupId;
    std::optional<std::int64_t> conversationId;
    std::optional<std::string> content;
    std::optional<std::string> timestamp;
    std::optional<std::string> sender;
    std::optional<std::string> receiver;
    std::optional<std::string> type;
    std::optional<std::string> source;
    std::optional<std::string> groupName;
    std::optional<std::int64_t> forwardedTo;
    std::optional<std::string> customerName;
    std::optional<std::string> conversationUid;
    std::optional<bool> isAgentReplied;
    std::optional<bool> isResolved;
    std::optional<std::int64_t> childConversationCount;
    std::optional<std::string> conversationType;
    std::optional<bool> isRecordUpdated;
    std::optional<bool> isFromWidget;
    std::optional<bool> isNewMessageReceive;
    std::optional<std::string> caption;
    std::optional<std::int64_t> rating;
    std::optional<std::string> feedback;
    // "101" or "102" mark a failed new chat; text, not a number.
    std::optional<std::string> errorCode;
    std::optional<std::string> errorCodeDescription;
    std::optional<std::vector<FileDataModel>> files;
};

// Listed in reading order: "isFromWidget" is read between "isResolved" and "childConversationCount".
BOOST_DESCRIBE_STRUCT(Conversations, (),
                      (id, customerId, customerConnectionId, customerEmail, toUserId, agentId, status, tempChatId,
                       fromUserId, groupId, conversationId, content, timestamp, sender, receiver, type, source,
                       groupName, forwardedTo, customerName, conversationUid, isAgentReplied, isResolved,
                       isFromWidget, childConversationCount, conversationType, isRecordUpdated,
                       isNewMessageReceive, caption, rating, feedback, errorCode, errorCodeDescription, files))

} // namespace zorvane

template <> struct zorvane::json::CodingTraits<zorvane::Conversations> : zorvane::json::DefaultCodingTraits {
    static constexpr bool encodable = false;
};
