#pragma once

#include "chat/ConversationList.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// How a message that reaches the list (echo, agent reply, bulk or sync item, history row) is merged,
// so that one message is always one row: it is matched by tempChatId, then by its non-zero server id.
// A matched provisional row (server id 0) is always replaced; a matched row the server already gave
// an id is replaced or kept as the caller says. A replaced row never goes back from seen to unseen
// and keeps its tempChatId and server id when the newer copy has none.

enum class WhenAlreadyShown {
    replace, // the newer copy wins (an echo, a bulk reply)
    keep,    // the row shown stays (a sync item, a history row the screen already has)
};

struct MergeResult {
    enum class Kind { inserted, replaced, kept };
    Kind kind;
    // The row to insert or reload in the table (after the removal below).
    std::size_t index;
    // A second row of the same message that the merge removed (its index before the removal): one
    // that came without its provisional id before the copy that matched by it.
    std::optional<std::size_t> removed = std::nullopt;
};

// A new message goes in at the top (index 0).
MergeResult mergeIntoConversation(ConversationList& list, ConversationsByUUID row,
                                  WhenAlreadyShown whenShown = WhenAlreadyShown::replace);

// A history page of older rows, newest first, goes below the oldest row; rows the list already has
// are kept. One result per row of the page, in its order.
std::vector<MergeResult> appendOlderPage(ConversationList& list, std::vector<ConversationsByUUID> page);

// The row of a resolution: the server's record of it or the screen's own.
bool isResolutionRow(const ConversationsByUUID& row);

// The server's record of a resolution (a "system" row with the server's id): the store pairs it with the
// screen's own row of that resolution, whose provisional id it then carries.
bool isResolutionRecord(const ConversationsByUUID& row);

// True when a message names the current conversation; one of another conversation, or of none, is
// ignored.
bool belongsToConversation(const std::optional<std::string>& conversationUid, std::string_view conversationUuID);

} // namespace zorvane
