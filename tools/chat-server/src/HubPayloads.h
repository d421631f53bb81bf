#pragma once

#include "records/ConversationsByUUID.h"

#include <boost/json/value.hpp>

#include <string_view>

namespace zorvane::chatserver {

// The JSON arguments of the listeners the server calls, built from its stored rows. The widget only
// ever decodes the acknowledgement and the incoming message, so they are cut out of the row's own
// encoding: exactly the keys those records read, with the row's values.
class HubPayloads {
  public:
    // "NewChatReceiver": the acknowledgement of a stored customer message, sent to `connectionId`.
    static boost::json::value acknowledgement(const ConversationsByUUID& row, std::string_view connectionId);
    // "NewChatReceiver" for a message that could not be taken: "101" (no such customer) or "102".
    static boost::json::value refusal(std::string_view errorCode, std::string_view description,
                                      std::string_view tempChatId);
    // "ReceiveMessage": a message of the conversation, the customer's echo or the agent's.
    static boost::json::value chatMessage(const ConversationsByUUID& row);
    // "onError": what went wrong with a call the client did not wait for.
    static boost::json::value error(std::string_view description);
    // A stored row as the list listeners carry it.
    static boost::json::value row(const ConversationsByUUID& row);
};

} // namespace zorvane::chatserver
