/*
 * Declares the follow-up message record whose members, listed with BOOST_DESCRIBE_STRUCT, the JSON
 * coder reads and writes by name; every field but voiceDuration may be absent.
 */
#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane {

// The follow-up message of "SendPrivateMessage", sent after a new chat has been acknowledged.
struct SendMessageModel {
    std::optional<std::string> tempChatId;
    std::optional<std::int64_t> customerId;
    std::optional<std::int64_t> agentId;
    std::optional<std::string> conversationUid;
    std::optional<std::int64_t> conversationDetailId;
    // Text here: the conversation identifier again (other records hold a number under this name).
    std::optional<std::string> conversationId;
    std::optional<std::int64_t> groupId;
    std::optional<std::string> groupName;
    std::optional<std::string> message;
    std::optional<std::string> receiverConnectionId;
    std::optional<std::string> receiverName;
    std::optional<std::string> type;
    std::optional<bool> isFromWidget;
    std::optional<bool> isResolved;
    std::optional<std::string> conversationType;
    std::optional<std::string> documentOrignalname;
    std::optional<std::string> documentName;
    std::optional<std::string> documentType;
    std::optional<std::string> icon;
    std::optional<std::string> pageId;
    std::optional<std::string> pageName;
    std::optional<std::string> timezone;
    std::optional<std::string> caption;
    // Not optional, unlike its neighbours: it always holds a value, the empty text when no
    // duration is set, so it is never null when encoded.
    std::string voiceDuration;
    std::optional<std::string> timestamp;
};

// Each member named here is coded under its own name; a member left out of this list is not coded,
// so a new field goes both in the struct and here.
BOOST_DESCRIBE_STRUCT(SendMessageModel, (),
                      (tempChatId, customerId, agentId, conversationUid, conversationDetailId, conversationId,
                       groupId, groupName, message, receiverConnectionId, receiverName, type, isFromWidget,
                       isResolved, conversationType, documentOrignalname, documentName, documentType, icon, pageId,
                       pageName, timezone, caption, voiceDuration, timestamp))

} // namespace zorvane
