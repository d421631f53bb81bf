#pragma once

#include "chat/ConversationList.h"

#include <cstdint>
#include <string_view>

namespace zorvane {

// The row searches of the chat screen, over the list's index. Each sets `addedConversationPos` to
// the index of the row found (the newest one when several match) and leaves it as it was when none
// is found; an empty provisional id and the server id 0 find nothing.

bool isContainConversationByUIdTemp(const ConversationList& conversationArrayList, std::string_view tempChatId,
                                    std::int64_t& addedConversationPos);

bool isContainConversationId(const ConversationList& conversationArrayList, std::int64_t ChatId,
                             std::int64_t& addedConversationPos);

// The row with server id `ChatId`; an empty row (id 0) when there is none.
const ConversationsByUUID& getConversationById(const ConversationList& conversationArrayList, std::int64_t ChatId,
                                               std::int64_t& addedConversationPos);

} // namespace zorvane
