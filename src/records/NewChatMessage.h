#pragma once

#include "platform/foundation/Date.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane {

// A message the customer sends as a new chat: the argument of "NewChat", an element of "BulkNewChat"
// and a row of the unsent-message queue.
struct NewChatMessage {
    std::int64_t id = 0;
    // Provisional id (UUID text); the acknowledgement and the echo carry it back, and the unsent queue
    // is keyed by it.
    std::optional<std::string> tempChatId;
    std::optional<std::int64_t> customerId;
    std::optional<std::string> name;
    std::optional<std::string> cnic;
    std::optional<std::string> contactNo;
    std::optional<std::string> emailaddress;
    std::optional<std::string> sender;
    std::optional<std::int64_t> agentId;
    std::optional<std::int64_t> groupId;
    std::optional<std::string> message;
    std::optional<std::string> source;
    std::optional<std::string> conversationUId;
    std::optional<bool> isResolved;
    std::optional<bool> isWelcomeMessage;
    std::optional<std::string> connectionId;
    std::optional<bool> isFromWidget;
    std::optional<std::string> ipAddress;
    std::optional<std::string> notifyMessage;
    std::optional<std::string> channelid;
    // "text", "file" or "welcomeMessage".
    std::optional<std::string> type;
    std::optional<std::string> documentOrignalname;
    std::optional<std::string> documentName;
    std::optional<std::string> documentType;
    std::optional<std::string> mobileToken;
    std::optional<std::string> timezone;
    std::optional<std::string> caption;
    // Local address of a picked file or recording; only in records made for provisional rows.
    std::optional<std::string> fileUri;
    std::optional<std::int64_t> topicId;
    std::optional<std::string> topicMessage;
    std::optional<Date> createdOn;
    // Creation time as UTC text "yyyy-MM-dd'T'HH:mm:ss".
    std::optional<std::string> timestamp;
    std::string voiceDuration;
    std::optional<std::int64_t> callerAppType;
};

BOOST_DESCRIBE_STRUCT(NewChatMessage, (),
                      (id, tempChatId, customerId, name, cnic, contactNo, emailaddress, sender, agentId, groupId,
                       message, source, conversationUId, isResolved, isWelcomeMessage, connectionId,
                       isFromWidget, ipAddress, notifyMessage, channelid, type, documentOrignalname,
                       documentName, documentType, mobileToken, timezone, caption, fileUri, topicId,
                       topicMessage, createdOn, timestamp, voiceDuration, callerAppType))

} // namespace zorvane
