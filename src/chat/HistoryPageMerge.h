#pragma once

#include "chat/ConversationList.h"
#include "chat/ConversationMerge.h"

#include <vector>

namespace zorvane {

// The one order of the conversation's rows, the store's (newest first): by time, a row without one the
// oldest; among rows of the same second (the server's times have no finer grain) a message still on its way
// (server id 0) above the delivered ones, which go by server id; a welcome row the screen shows without a
// server id binds nothing within its second. Whether `older` may stand below `newer`.
bool listsBelow(const StoreOrderKey& older, const StoreOrderKey& newer);
bool listsBelow(const ConversationsByUUID& older, const ConversationsByUUID& newer);

// A history page (rows newest first) merged into the list without reading the conversation again: rows
// the list already has are matched by tempChatId, then server id (a provisional row takes the server's
// copy, a row with a server id stays as shown); the page's other rows go below the oldest row when none
// stands above it, or above the newest when none stands below that. A page whose new rows fit at neither
// end (a gap in the middle of what is shown) changes nothing and gives false; so does one after which the
// list is no longer in the store's order: the caller reads the conversation from the store.
bool mergeHistoryPage(ConversationList& list, std::vector<ConversationsByUUID> page);

// Whether the row at `index` stands where the store would list it against its neighbours. A provisional
// row's server copy can belong above rows shown since it was written (a message missed during a drop that
// the flush then overtook).
bool standsInStoreOrder(const ConversationList& list, std::size_t index);

// Moves the row a merge put in or replaced (a live message, an echo, a row of the screen's own: the
// customer's new text, the resolution row) to where the store lists it, by `listsBelow`, when it does not
// stand there already (a reply stamped before the customer's last text, a resent row that took the server's
// time, a text written by a clock behind the server's), so that the screen shows the order the next opening
// will. The result names the row's new index and, when it moved, its old one as removed, so the table is
// reloaded whole.
MergeResult placeInStoreOrder(ConversationList& list, MergeResult merged);

// Whether each row that merges in turn put in or replaced (their results, in order) stands where the store
// would list it; `atTop`: the merges inserted at the top, moving the rows merged before them down.
bool mergedInStoreOrder(const ConversationList& list, const std::vector<MergeResult>& results, bool atTop);

} // namespace zorvane
