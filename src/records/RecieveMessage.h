#pragma once

#include "platform/json/RecordCoder.h"
#include "records/FileDataModel.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// A chat message the server pushes on "ReceiveMessage" (its echo of the customer's own messages and
// every agent message) and on "onError". Only ever decoded.
struct RecieveMessage {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> toUserId;
    std::optional<std::int64_t> fromUserId;
    std::optional<std::int64_t> groupId;
    std::optional<std::string> groupName;
    std::optional<std::string> tempChatId;
    std::optional<std::string> sender;
    std::optional<std::string> content;
    std::optional<std::string> type;
    std::optional<std::int64_t> forwardedTo;
    std::optional<std::int64_t> customerId;
    std::optional<std::string> customerName;
    std::optional<std::int64_t> agentId;
    std::optional<std::string> receiver;
    std::optional<std::string> timestamp;
    std::optional<std::string> conversationUid;
    std::optional<bool> isFromWidget;
    // Read state; has no JSON key, so a decoded message always has it absent.
    std::optional<bool> isSeen;
    std::optional<bool> isPrivate;
    std::optional<std::int64_t> tiggerevent;
    std::optional<std::string> pageId;
    std::optional<std::string> pageName;
    std::optional<std::string> caption;
    // A missing key or null reads as the empty text; a value of another kind still fails.
    std::string voiceDuration;
    std::optional<std::string> source;
    std::optional<bool> whatsAppCanReply;
    std::optional<std::vector<FileDataModel>> files = std::vector<FileDataModel>{};
};

BOOST_DESCRIBE_STRUCT(RecieveMessage, (),
                      (id, toUserId, fromUserId, groupId, groupName, tempChatId, sender, content, type,
                       forwardedTo, customerId, customerName, agentId, receiver, timestamp, conversationUid,
                       isFromWidget, isSeen, isPrivate, tiggerevent, pageId, pageName, caption, voiceDuration,
                       source, whatsAppCanReply, files))

} // namespace zorvane

template <> struct zorvane::json::CodingTraits<zorvane::RecieveMessage> : zorvane::json::DefaultCodingTraits {
    static constexpr bool encodable = false;
    static constexpr bool isKeyless(std::string_view name) { return name == "isSeen"; }
    static constexpr bool fallsBackToEmpty(std::string_view name) { return name == "voiceDuration"; }
};
