#include "chat/ConversationMerge.h"

#include <utility>

namespace zorvane {

namespace {

enum class Where { top, bottom };

MergeResult merge(ConversationList& list, ConversationsByUUID row, WhenAlreadyShown whenShown, Where where) {
    const std::optional<std::size_t> byTempChatId =
        row.tempChatId ? list.indexOfTempChatId(*row.tempChatId) : std::nullopt;
    const std::optional<std::size_t> byId = list.indexOfId(row.id);
    if (!byTempChatId && !byId) {
        if (where == Where::top) return {MergeResult::Kind::inserted, list.insertAtTop(std::move(row))};
        return {MergeResult::Kind::inserted, list.append(std::move(row))};
    }
    std::size_t index = byTempChatId ? *byTempChatId : *byId;
    const ConversationsByUUID& shown = list[index];
    if (shown.id != 0 && whenShown == WhenAlreadyShown::keep) return {MergeResult::Kind::kept, index};
    if (shown.isSeen == true) row.isSeen = true;
    // A copy without the provisional id still stands for the message sent under it.
    if (!row.tempChatId || row.tempChatId->empty()) row.tempChatId = shown.tempChatId;
    list.replace(index, std::move(row));
    MergeResult result{MergeResult::Kind::replaced, index};
    if (byTempChatId && byId && *byId != *byTempChatId) {
        // The same message already came in once without its provisional id: it stays one row.
        list.remove(*byId);
        result.removed = *byId;
        if (*byId < index) result.index = index - 1;
    }
    return result;
}

} // namespace

MergeResult mergeIntoConversation(ConversationList& list, ConversationsByUUID row, WhenAlreadyShown whenShown) {
    return merge(list, std::move(row), whenShown, Where::top);
}

std::vector<MergeResult> appendOlderPage(ConversationList& list, std::vector<ConversationsByUUID> page) {
    std::vector<MergeResult> results;
    results.reserve(page.size());
    for (auto& row : page) results.push_back(merge(list, std::move(row), WhenAlreadyShown::keep, Where::bottom));
    return results;
}

bool belongsToConversation(const std::optional<std::string>& conversationUid, std::string_view conversationUuID) {
    return conversationUid.has_value() && *conversationUid == conversationUuID;
}

} // namespace zorvane
