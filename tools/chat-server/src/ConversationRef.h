#pragma once

#include <cstdint>
#include <string>

namespace zorvane::chatserver {

// A customer and the conversation they are in, as ChatState hands them out (a copy, not a handle).
struct ConversationRef {
    std::int64_t customerId = 0;
    std::string email;
    std::string customerName;
    std::int64_t conversationId = 0;
    std::string conversationUid;
    bool resolved = false;
};

} // namespace zorvane::chatserver
