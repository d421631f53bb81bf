#include "chat/ConversationMerge.h"

#include <utility>

namespace zorvane {

namespace {

enum class Where { top, bottom };

// Positions as plain numbers with a mark for none (g++ 12 misreads optionals here and warns).
constexpr std::size_t none = static_cast<std::size_t>(-1);

bool isRated(const ConversationsByUUID& row) { return row.isFeedback == true || row.rating.value_or(0) != 0; }

MergeResult merge(ConversationList& list, ConversationsByUUID row, WhenAlreadyShown whenShown, Where where) {
    const std::size_t byTempChatId = row.tempChatId ? list.indexOfTempChatId(*row.tempChatId).value_or(none) : none;
    const std::size_t byId = list.indexOfId(row.id).value_or(none);
    if (byTempChatId == none && byId == none) {
        if (where == Where::top) return {MergeResult::Kind::inserted, list.insertAtTop(std::move(row))};
        return {MergeResult::Kind::inserted, list.append(std::move(row))};
    }
    const std::size_t index = byTempChatId != none ? byTempChatId : byId;
    // The rating given on the screen stays when the server's copy of the resolution has none yet (a row read
    // back from the store carries its stars, not the flag).
    if (isResolutionRow(row) && !isRated(row) && isRated(list[index])) {
        row.rating = list[index].rating;
        row.feedback = list[index].feedback;
        row.isFeedback = true;
    }
    // The same message already came in once without its provisional id: it stays one row.
    const std::size_t secondRow = byTempChatId != none && byId != none && byId != index ? byId : none;
    const ConversationsByUUID& shown = list[index];
    // A shown row stays as it is, but for stars the server's record of a resolution has and the row lacks (it
    // was read back from a store that could not keep the rating when it was given).
    const bool takesStars = isResolutionRow(row) && isRated(row) && !isRated(shown);
    if (shown.id != 0 && whenShown == WhenAlreadyShown::keep && !takesStars) {
        // But a message, once read, stays read: a copy that says so stands for a receipt the screen missed (one
        // the server sent before it knew whose this connection was).
        if (row.isSeen != true || shown.isSeen == true) return {MergeResult::Kind::kept, index};
        // As a receipt marks it, and as the store keeps it.
        list.modify(index, [](ConversationsByUUID& kept) {
            kept.isSeen = true;
            kept.isUpdateStatus = true;
        });
        return {MergeResult::Kind::replaced, index};
    }
    if (shown.isSeen == true) row.isSeen = true;
    // A copy without the provisional id still stands for the message sent under it.
    if (!row.tempChatId || row.tempChatId->empty()) row.tempChatId = shown.tempChatId;
    // Nor does a copy without a server id take away the one the row already has.
    if (row.id == 0) row.id = shown.id;
    list.replace(index, std::move(row));
    MergeResult result{MergeResult::Kind::replaced, index};
    if (secondRow != none) {
        list.remove(secondRow);
        result.removed = secondRow;
        if (secondRow < index) result.index = index - 1;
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

bool isResolutionRow(const ConversationsByUUID& row) {
    return row.type == "system" && row.isResolved == true;
}

bool isResolutionRecord(const ConversationsByUUID& row) {
    return row.id != 0 && isResolutionRow(row);
}

bool belongsToConversation(const std::optional<std::string>& conversationUid, std::string_view conversationUuID) {
    return conversationUid.has_value() && *conversationUid == conversationUuID;
}

} // namespace zorvane
