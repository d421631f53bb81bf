/*
 * Turns the list's index lookups into the chat screen's out-parameter form: each search returns
 * whether a row matched and, only then, writes its index into addedConversationPos.
 */
#include "chat/ConversationLookups.h"

#include <optional>

namespace zorvane {

namespace {

// The size_t index is widened to int64; when nothing matches, the caller's value is left
// untouched.
bool found(std::optional<std::size_t> index, std::int64_t& addedConversationPos) {
    if (!index) return false;
    addedConversationPos = static_cast<std::int64_t>(*index);
    return true;
}

} // namespace

bool isContainConversationByUIdTemp(const ConversationList& conversationArrayList, std::string_view tempChatId,
                                    std::int64_t& addedConversationPos) {
    return found(conversationArrayList.indexOfTempChatId(tempChatId), addedConversationPos);
}

bool isContainConversationId(const ConversationList& conversationArrayList, std::int64_t ChatId,
                             std::int64_t& addedConversationPos) {
    return found(conversationArrayList.indexOfId(ChatId), addedConversationPos);
}

const ConversationsByUUID& getConversationById(const ConversationList& conversationArrayList, std::int64_t ChatId,
                                               std::int64_t& addedConversationPos) {
    // A function-local static lets a miss still return a reference that outlives the call; it is
    // one default-constructed row, shared by every miss.
    static const ConversationsByUUID none;
    const std::optional<std::size_t> index = conversationArrayList.indexOfId(ChatId);
    if (!found(index, addedConversationPos)) return none;
    return conversationArrayList[*index];
}

} // namespace zorvane
