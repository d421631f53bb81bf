/*
 * Builds the JSON listener arguments from a stored ConversationsByUUID row. Each builder starts
 * either from the full JSON encoding of the row or from a fresh object. projected keeps only the
 * keys that a record type describes, and the builders then add or default the fields the widget
 * expects.
 */
#include "HubPayloads.h"

#include "platform/json/RecordCoder.h"
#include "records/Conversations.h"
#include "records/RecieveMessage.h"

#include <boost/describe/members.hpp>
#include <boost/json/object.hpp>
#include <boost/mp11/algorithm.hpp>

namespace zorvane::chatserver {

namespace {

// The row's keys that record R reads, keyless fields left out.
template <class R> boost::json::object projected(const ConversationsByUUID& row) {
    auto encoded = json::encodeValue(row);
    boost::json::object out;
    // If the row cannot be encoded, or encodes to something other than an object, the projection
    // is an empty object.
    if (!encoded || !encoded->is_object()) return out;
    const auto& all = encoded->as_object();
    boost::mp11::mp_for_each<boost::describe::describe_members<R, boost::describe::mod_public>>([&](auto member) {
        // Members that the coder marks keyless are skipped. Members missing from the row are left
        // out, not set to null.
        if (json::CodingTraits<R>::isKeyless(member.name)) return;
        if (const auto* value = all.if_contains(member.name)) out[member.name] = *value;
    });
    return out;
}

} // namespace

boost::json::value HubPayloads::acknowledgement(const ConversationsByUUID& row, std::string_view connectionId) {
    auto out = projected<Conversations>(row);
    out["customerConnectionId"] = connectionId;
    return out;
}

boost::json::value HubPayloads::refusal(std::string_view errorCode, std::string_view description,
                                        std::string_view tempChatId) {
    boost::json::object out;
    out["tempChatId"] = tempChatId;
    out["errorCode"] = errorCode;
    out["errorCodeDescription"] = description;
    return out;
}

boost::json::value HubPayloads::chatMessage(const ConversationsByUUID& row) {
    auto out = projected<RecieveMessage>(row);
    // Defaults apply only when the row lacks the key: an empty string for voiceDuration and an
    // empty array for files.
    if (!out.contains("voiceDuration")) out["voiceDuration"] = "";
    if (!out.contains("files")) out["files"] = boost::json::array();
    return out;
}

boost::json::value HubPayloads::error(std::string_view description) {
    boost::json::object out;
    out["type"] = "error";
    out["content"] = description;
    out["voiceDuration"] = "";
    return out;
}

boost::json::value HubPayloads::row(const ConversationsByUUID& row) {
    auto encoded = json::encodeValue(row);
    // A failed encoding yields an empty object rather than null.
    return encoded ? std::move(*encoded) : boost::json::value(boost::json::object());
}

} // namespace zorvane::chatserver
