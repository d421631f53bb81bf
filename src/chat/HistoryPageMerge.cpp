#include "chat/HistoryPageMerge.h"

#include "chat/ConversationMerge.h"

#include <optional>
#include <utility>

namespace zorvane {

namespace {

// Whether `older` is of an earlier second than `newer`; a row without a time is the oldest, as the store puts
// it last.
bool ofAnEarlierSecond(const std::optional<Date>& older, const std::optional<Date>& newer) {
    return older != newer && (!older || (newer && *older < *newer));
}

// The list without the row at `skipped`: its rows in their order.
struct OtherRows {
    const ConversationList& list;
    std::size_t skipped;

    std::size_t size() const { return list.size() - 1; }
    const StoreOrderKey& operator[](std::size_t index) const {
        return list.orderKeyAt(index < skipped ? index : index + 1);
    }
    // The first index from `first` on where `holds` no longer does: the rows from `first` in the list's
    // order hold it, then do not.
    template <class Holds> std::size_t partitionPoint(std::size_t first, std::size_t last, Holds holds) const {
        while (first < last) {
            const std::size_t middle = first + (last - first) / 2;
            if (holds((*this)[middle])) first = middle + 1;
            else last = middle;
        }
        return first;
    }
};

} // namespace

bool listsBelow(const StoreOrderKey& older, const StoreOrderKey& newer) {
    if (older.time != newer.time) return ofAnEarlierSecond(older.time, newer.time);
    // Of one second: a welcome row shown without a server id binds nothing, as the store either does not hold
    // it (the topics menu's prompt) or holds it under the server id its echo brought, which the screen keeps
    // off the organisation's row; any other row still on its way (no server id yet) above the delivered
    // ones, then by server id.
    if (older.bindsNothing || newer.bindsNothing) return true;
    if ((older.id == 0) != (newer.id == 0)) return newer.id == 0;
    return older.id <= newer.id;
}

bool listsBelow(const ConversationsByUUID& older, const ConversationsByUUID& newer) {
    return listsBelow(storeOrderKeyOf(older), storeOrderKeyOf(newer));
}

bool standsInStoreOrder(const ConversationList& list, std::size_t index) {
    if (index >= list.size()) return true;
    if (index > 0 && !listsBelow(list.orderKeyAt(index), list.orderKeyAt(index - 1))) return false;
    return index + 1 >= list.size() || listsBelow(list.orderKeyAt(index + 1), list.orderKeyAt(index));
}

MergeResult placeInStoreOrder(ConversationList& list, MergeResult merged) {
    if (merged.kind == MergeResult::Kind::kept) return merged;
    const StoreOrderKey row = list.orderKeyAt(merged.index);
    // Its place is below the last other row that must stand above it. The others are in the store's order
    // (newest first), so rows of later seconds stand above it and rows of earlier ones below: both are found
    // by their times, and only the rows of its own second are weighed by the rest of the order.
    const OtherRows others{list, merged.index};
    const std::size_t second = others.partitionPoint(
        0, others.size(), [&](const StoreOrderKey& other) { return ofAnEarlierSecond(row.time, other.time); });
    std::size_t target = second;
    // Nothing of its second must stand above a row still on its way or one that binds nothing.
    if (row.id != 0 && !row.bindsNothing) {
        const auto mustStandAbove = [&](const StoreOrderKey& other) { return !listsBelow(other, row); };
        const std::size_t secondEnd = others.partitionPoint(
            second, others.size(), [&](const StoreOrderKey& other) { return other.time == row.time; });
        if (list.rowsBindingNothing() == 0) {
            // Rows on their way, then the delivered ones by server id, newest first: those that must stand
            // above it come first.
            target = others.partitionPoint(second, secondEnd, mustStandAbove);
        } else {
            // A row that binds nothing may stand anywhere in its second, and the rows around it need not be
            // in order with one another: every row of the second is weighed.
            for (std::size_t index = second; index < secondEnd; ++index) {
                if (mustStandAbove(others[index])) target = index + 1;
            }
        }
    }
    if (target == merged.index) return merged;
    ConversationsByUUID moved = list[merged.index];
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
    // The keys of the page's new rows, each parsed once.
    std::vector<StoreOrderKey> newRows;
    for (const auto& row : page) {
        if (!list.indexOfSameMessage(row)) newRows.push_back(storeOrderKeyOf(row));
    }
    // The page's own new rows must come in the store's order to keep the list in it.
    for (std::size_t i = 1; i < newRows.size(); ++i) {
        if (!listsBelow(newRows[i], newRows[i - 1])) return false;
    }
    if (newRows.empty() || list.empty() || listsBelow(newRows.front(), list.orderKeyAt(list.size() - 1)))
        return mergedInStoreOrder(list, appendOlderPage(list, std::move(page)), false);
    if (!listsBelow(list.orderKeyAt(0), newRows.back())) return false;
    // Newer than everything shown: the page's oldest row goes in first, so its newest ends on top.
    std::vector<MergeResult> results;
    for (auto row = page.rbegin(); row != page.rend(); ++row)
        results.push_back(mergeIntoConversation(list, std::move(*row), WhenAlreadyShown::keep));
    // A provisional row that took its server copy may now belong elsewhere.
    return mergedInStoreOrder(list, results, true);
}

} // namespace zorvane
