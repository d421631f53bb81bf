#pragma once

#include "records/ConversationsByUUID.h"

#include <cstdint>
#include <vector>

namespace zorvane::chatserver {

// One page of a customer's messages, newest first; page 1 holds the newest.
struct HistoryPage {
    std::vector<ConversationsByUUID> rows;
    std::int64_t totalRecords = 0;
    std::int64_t totalPages = 0;
};

} // namespace zorvane::chatserver
