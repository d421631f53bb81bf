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

} // namespace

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
