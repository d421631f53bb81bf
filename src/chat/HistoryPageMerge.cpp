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

bool olderOrSame(const std::optional<Date>& a, const std::optional<Date>& b) { return !a || (b && *a <= *b); }

// `older` may stand below `newer`: an older time, or the same time and a lower server id where both have one.
bool listsBelow(const ConversationsByUUID& older, const ConversationsByUUID& newer) {
    const auto olderTime = timeOf(older);
    const auto newerTime = timeOf(newer);
    if (!olderOrSame(olderTime, newerTime)) return false;
    const bool sameTime = olderTime && newerTime && *olderTime == *newerTime;
    return !sameTime || older.id == 0 || newer.id == 0 || older.id <= newer.id;
}

} // namespace

bool standsInStoreOrder(const ConversationList& list, std::size_t index) {
    if (index >= list.size()) return true;
    if (index > 0 && !listsBelow(list[index], list[index - 1])) return false;
    return index + 1 >= list.size() || listsBelow(list[index + 1], list[index]);
}

bool mergeHistoryPage(ConversationList& list, std::vector<ConversationsByUUID> page) {
    std::vector<std::optional<Date>> newTimes;
    for (const auto& row : page) {
        if (!list.indexOfSameMessage(row)) newTimes.push_back(timeOf(row));
    }
    // The page's own new rows must come newest first to keep the list in time order.
    for (std::size_t i = 1; i < newTimes.size(); ++i) {
        if (!olderOrSame(newTimes[i], newTimes[i - 1])) return false;
    }
    if (newTimes.empty() || list.empty() || olderOrSame(newTimes.front(), timeOf(list[list.size() - 1]))) {
        appendOlderPage(list, std::move(page));
        return true;
    }
    if (olderOrSame(timeOf(list[0]), newTimes.back())) {
        // Newer than everything shown: the page's oldest row goes in first, so its newest ends on top.
        for (auto row = page.rbegin(); row != page.rend(); ++row)
            mergeIntoConversation(list, std::move(*row), WhenAlreadyShown::keep);
        return true;
    }
    return false;
}

} // namespace zorvane
