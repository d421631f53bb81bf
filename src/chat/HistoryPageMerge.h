#pragma once

#include "chat/ConversationList.h"

#include <vector>

namespace zorvane {

// A history page (rows newest first) merged into the list without reading the conversation again: rows
// the list already has are matched by tempChatId, then server id (a provisional row takes the server's
// copy, a row with a server id stays as shown); the page's other rows go below the oldest row when none
// is newer than it, or above the newest when none is older than that. A page whose new rows fit at
// neither end (a gap in the middle of what is shown) changes nothing and gives false: the caller reads
// the conversation from the store, which orders it by time.
bool mergeHistoryPage(ConversationList& list, std::vector<ConversationsByUUID> page);

// Whether the row at `index` stands where the store would list it against its neighbours: by time, then by
// server id among rows of the same second (newest first). A provisional row's server copy can belong above
// rows shown since it was written (a message missed during a drop that the flush then overtook).
bool standsInStoreOrder(const ConversationList& list, std::size_t index);

} // namespace zorvane
