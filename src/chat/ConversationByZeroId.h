#pragma once

#include "records/ConversationsByUUID.h"

#include <optional>
#include <vector>

namespace zorvane {

// The rows the last read of the store left out because they failed before the server gave them an id.
// Emptied at the start of every conversation read.
extern std::optional<std::vector<ConversationsByUUID>> conversationByZeroId;

} // namespace zorvane
