#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane {

// A read receipt: "ReadReceipt" out, "ReadReceiptListener" in.
struct ReadReceiptRequest {
    std::optional<std::string> conversationUId;
    // The customer's id, in a receipt the widget sends.
    std::optional<std::int64_t> id;
    // Server id of the message that has been read.
    std::optional<std::int64_t> conversationDetailId;
    std::optional<bool> isSeen;
    std::optional<std::int64_t> callerAppType;
};

BOOST_DESCRIBE_STRUCT(ReadReceiptRequest, (), (conversationUId, id, conversationDetailId, isSeen, callerAppType))

// A typing notice: "IndicateTyping" out, "TypingIndicatorListener" in.
struct TypingIndicatorListenerModel {
    std::string conversationUId;
    std::string name;
    std::int64_t id = 0;
    std::optional<std::int64_t> callerAppType;
};

BOOST_DESCRIBE_STRUCT(TypingIndicatorListenerModel, (), (conversationUId, name, id, callerAppType))

// A change of the conversation's status, on "ConversationStatusListener".
struct ConversationStatusListenerDataModel {
    std::string agentName;
    std::string notifyMessage;
    // Becomes the time of the "system" row.
    std::string timestamp;
    bool isResolved = false;
    std::string conversationUid;
    // Becomes the server id of the "system" row.
    std::int64_t conversationId = 0;
};

BOOST_DESCRIBE_STRUCT(ConversationStatusListenerDataModel, (),
                      (agentName, notifyMessage, timestamp, isResolved, conversationUid, conversationId))

// The customer's rating of a resolved conversation, sent with "ConversationFeedback".
struct ResolveFeedBackRequest {
    std::string conversationUid;
    std::string feedback;
    std::int64_t callerAppType = 0;
    std::int64_t rating = 0;
    bool isSatisfied = false;
};

BOOST_DESCRIBE_STRUCT(ResolveFeedBackRequest, (), (conversationUid, feedback, callerAppType, rating, isSatisfied))

} // namespace zorvane
