#pragma once

#include "StoredFile.h"

#include "records/ConversationsByUUID.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::chatserver {

// What ChatState keeps, one record per table, in the form ChatStore writes and reads back.

struct TokenRecord {
    std::string channel;
    std::optional<std::string> customer; // lower-case e-mail address once bound
    std::chrono::system_clock::time_point issuedAt;
    std::uint64_t serial = 0;
};

struct CustomerRecord {
    std::int64_t id = 0;
    std::string email;
    std::string name;
    std::string conversationUid; // the current conversation
    std::chrono::system_clock::time_point createdAt;
};

struct ConversationRecord {
    std::int64_t id = 0;
    std::string uid;
    std::int64_t customerId = 0;
    bool resolved = false;
    std::vector<ConversationsByUUID> messages; // oldest first
};

struct FileRecord {
    StoredFile stored;
    // The customer's address, or what stands for an unbound token; empty for the organisation's side.
    std::string owner;
    std::uint64_t serial = 0;
};

// The next ids to hand out. Kept with the rest, so that a restarted server never hands out an id twice.
struct IdCounters {
    std::int64_t nextCustomerId = 101;
    std::int64_t nextConversationId = 501;
    std::int64_t nextMessageId = 1001;
    // Orders tokens and files by age.
    std::uint64_t nextSerial = 1;
};

} // namespace zorvane::chatserver
