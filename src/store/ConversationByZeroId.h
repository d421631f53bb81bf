#pragma once

#include "records/ConversationsByUUID.h"

#include <optional>
#include <vector>

namespace zorvane {

// The rows the last read of the store on this thread left out because they failed before the server gave them
// an id. Emptied at the start of every conversation read. Each thread has its own, so a read on one thread
// never changes what another thread sees.
extern thread_local std::optional<std::vector<ConversationsByUUID>> conversationByZeroId;

} // namespace zorvane
