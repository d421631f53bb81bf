#pragma once

#include "StateRecords.h"

#include "platform/foundation/Result.h"
#include "platform/sqlite/Database.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// ChatState's tables in an SQLite file of a data folder, so that a restarted server goes on where it
// stopped: the same customers, conversations, message ids, receipts, files and tokens. ChatState reads
// it all once when it opens, then writes each change through as it makes it, under its own lock; so this
// class is used by one thread at a time. The folder and its files are the owner's only: they hold tokens
// and addresses.
//
// A write that fails (a full disk) is reported on standard error and the server goes on from memory:
// it is a local stand-in, and losing a change is better than stopping the chat.
class ChatStore {
  public:
    struct Contents {
        std::map<std::string, TokenRecord, std::less<>> tokens;
        std::vector<CustomerRecord> customers;
        std::vector<ConversationRecord> conversations;
        std::vector<FileRecord> files;
        IdCounters counters;
    };

    // Makes the folder (owner only) and opens or creates its state file.
    static Result<std::unique_ptr<ChatStore>> open(const std::filesystem::path& folder);
    // The file inside the folder.
    static constexpr std::string_view fileName = "chat-server.sqlite";

    Result<Contents> load();

    void saveToken(std::string_view token, const TokenRecord& record);
    void dropToken(std::string_view token);
    // The customer with their current conversation (its header; messages are saved one by one).
    void saveCustomer(const CustomerRecord& customer, const ConversationRecord& conversation);
    // The customer, their conversation and its messages.
    void dropCustomer(const CustomerRecord& customer);
    void saveConversationStatus(const ConversationRecord& conversation);
    void saveMessage(const ConversationsByUUID& row);
    void saveFile(const FileRecord& file);
    void dropFile(std::string_view storedName);
    void saveCounters(const IdCounters& counters);

  private:
    explicit ChatStore(std::filesystem::path path) : db_(path.string()) {}
    void write(std::string_view what, std::string_view sql, const std::vector<Value>& values);

    Database db_;
    // What the counters table holds, so that only a counter that moved is written.
    IdCounters saved_;
};

} // namespace zorvane::chatserver
