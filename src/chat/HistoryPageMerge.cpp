#include "chat/HistoryPageMerge.h"

#include "chat/ChatTimeTexts.h"
#include "chat/ConversationMerge.h"

#include <optional>
#include <utility>

namespace zorvane {

namespace {

// The time the store orders a row by; a row without one sorts as the oldest, as the store puts it last.
std::optional<Date> timeOf(const ConversationsByUUID& row) {
    if (row.createdOn) return row.createdOn;
    return convertTimeStampToDate(row.timestamp.value_or(""));
}

bool isWelcomeRowShownAsWritten(const ConversationsByUUID& row) {
    return row.id == 0 && row.type == "welcomeMessage";
}

} // namespace

bool listsBelow(const ConversationsByUUID& older, const ConversationsByUUID& newer) {
    const auto olderTime = timeOf(older);
    const auto newerTime = timeOf(newer);
    if (olderTime != newerTime) return !olderTime || (newerTime && *olderTime < *newerTime);
    // Of one second: a welcome row shown without a server id binds nothing, as the store either does not hold
    // it (the topics menu's prompt) or holds it under the server id its echo brought, which the screen keeps
    // off the organisation's row; any other row still on its way (no server id yet) above the delivered
    // ones, then by server id.
    if (isWelcomeRowShownAsWritten(older) || isWelcomeRowShownAsWritten(newer)) return true;
    if ((older.id == 0) != (newer.id == 0)) return newer.id == 0;
    return older.id <= newer.id;
}

bool standsInStoreOrder(const ConversationList& list, std::size_t index) {
    if (index >= list.size()) return true;
    if (index > 0 && !listsBelow(list[index], list[index - 1])) return false;
    return index + 1 >= list.size() || listsBelow(list[index + 1], list[index]);
}

MergeResult placeInStoreOrder(ConversationList& list, MergeResult merged) {
    if (merged.kind == MergeResult::Kind::kept) return merged;
    const ConversationsByUUID& row = list[merged.index];
    const auto time = timeOf(row);
    // Its place among the other rows: below the last that must stand above it. The list is newest first, so
    // the walk ends at the first row of an older second.
    std::size_t target = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == merged.index) continue;
        if (!listsBelow(list[i], row)) {
            target = i < merged.index ? i + 1 : i;
        } else if (time) {
            const auto other = timeOf(list[i]);
            if (!other || *other < *time) break;
        }
    }
    if (target == merged.index) return merged;
    ConversationsByUUID moved = row;
    list.remove(merged.index);
    if (!merged.removed) merged.removed = merged.index;
    merged.index = list.insertAt(target, std::move(moved));
    return merged;
}

bool mergedInStoreOrder(const ConversationList& list, const std::vector<MergeResult>& results, bool atTop) {
    std::size_t movedDown = 0;
    for (auto result = results.rbegin(); result != results.rend(); ++result) {
        // Rows taken out leave the indexes of the merges before them unknown.
        if (result->removed) return false;
        if (result->kind != MergeResult::Kind::kept && !standsInStoreOrder(list, result->index + movedDown))
            return false;
        if (atTop && result->kind == MergeResult::Kind::inserted) ++movedDown;
    }
    return true;
}

bool mergeHistoryPage(ConversationList& list, std::vector<ConversationsByUUID> page) {
    std::vector<const ConversationsByUUID*> newRows;
    for (const auto& row : page) {
        if (!list.indexOfSameMessage(row)) newRows.push_back(&row);
    }
    // The page's own new rows must come in the store's order to keep the list in it.
    for (std::size_t i = 1; i < newRows.size(); ++i) {
        if (!listsBelow(*newRows[i], *newRows[i - 1])) return false;
    }
    if (newRows.empty() || list.empty() || listsBelow(*newRows.front(), list[list.size() - 1]))
        return mergedInStoreOrder(list, appendOlderPage(list, std::move(page)), false);
    if (!listsBelow(list[0], *newRows.back())) return false;
    // Newer than everything shown: the page's oldest row goes in first, so its newest ends on top.
    std::vector<MergeResult> results;
    for (auto row = page.rbegin(); row != page.rend(); ++row)
        results.push_back(mergeIntoConversation(list, std::move(*row), WhenAlreadyShown::keep));
    // A provisional row that took its server copy may now belong elsewhere.
    return mergedInStoreOrder(list, results, true);
}

} // namespace zorvane
