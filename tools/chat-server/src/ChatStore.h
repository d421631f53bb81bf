#pragma once

#include "FileSource.h"
#include "StateRecords.h"

#include "platform/foundation/Result.h"
#include "platform/sqlite/Database.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// ChatState's tables in an SQLite file of a data folder, so that a restarted server goes on where it
// stopped: the same customers, conversations, message ids, receipts, files and tokens. ChatState reads
// it once when it opens (of the uploaded files only what describes them and their lengths: their bytes
// stay in the file and are read when served), then writes each change through as it makes it, under its
// own lock; so this class is used by one thread at a time, openFile() aside. The folder and its files are
// the owner's only: they hold tokens and addresses.
//
// One server at a time: open() takes an exclusive lock on the folder, held until the store is destroyed.
// Each operation's writes go between begin() and commit() and reach the file together or not at all, the
// id counters with them, so that a process killed at any write leaves either the whole change or none
// of it. commit() returns once the change is synced to the disk. A write that fails (a full disk, a
// read-only file) fails the whole operation: commit() rolls it back, says why on standard error, and
// returns the error, so that nothing is acknowledged that is not on disk.
class ChatStore {
  public:
    struct Contents {
        std::map<std::string, TokenRecord, std::less<>> tokens;
        std::vector<CustomerRecord> customers;
        std::vector<ConversationRecord> conversations;
        std::vector<FileRecord> files;
        // Never below the ids the tables hold.
        IdCounters counters;
    };

    // Makes the folder (owner only), locks it, and opens or creates its state file. Fails when another
    // server holds the folder, or when the folder does not keep a write-ahead log that a second
    // connection reads, as downloads do.
    static Result<std::unique_ptr<ChatStore>> open(const std::filesystem::path& folder);
    ~ChatStore();
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    // The files inside the folder.
    static constexpr std::string_view fileName = "chat-server.sqlite";
    static constexpr std::string_view lockName = "chat-server.lock";

    Result<Contents> load();

    // Opens the transaction of one operation; the calls below join it.
    void begin();
    // Makes the operation's writes durable together; when one of them failed, or the commit does, rolls
    // them all back and prints a line naming `what` and the cause.
    Result<void> commit(std::string_view what);
    // Drops the operation's writes, for an operation that gave up before its commit.
    void rollback();

    void saveToken(std::string_view token, const TokenRecord& record);
    void dropToken(std::string_view token);
    // A new customer with their conversation (its header; messages are added one by one).
    void addCustomer(const CustomerRecord& customer, const ConversationRecord& conversation);
    void saveCustomerName(const CustomerRecord& customer);
    // The customer, their conversation and its messages.
    void dropCustomer(const CustomerRecord& customer);
    void addConversation(const ConversationRecord& conversation);
    void saveConversationStatus(std::string_view conversationUid, bool resolved);
    // A new message: its id is never taken by an older one, so this never replaces a row.
    void addMessage(const ConversationsByUUID& row);
    // A message that changed (seen, rated).
    void saveMessage(const ConversationsByUUID& row);
    void saveFile(const FileRecord& file, const Blob& bytes);
    void saveCounters(const IdCounters& counters);

    // The bytes of a kept file, read as they are needed through a connection of its own, which sees what
    // was committed. Any thread.
    Result<std::unique_ptr<FileSource>> openFile(std::string_view storedName) const;

  private:
    ChatStore(std::filesystem::path path, int lockFd) : path_(path), db_(path.string()), lockFd_(lockFd) {}
    void write(std::string_view sql, const std::vector<Value>& values);
    // Writes a fresh mark and reads it back, here and through a reader's connection.
    Result<void> proveLog();

    const std::filesystem::path path_;
    Database db_;
    int lockFd_ = -1;
    // The first failed write of the open transaction.
    std::optional<std::string> failure_;
    // What the counters table holds, so that only a counter that moved is written; and what it will hold
    // once the open transaction commits.
    IdCounters saved_;
    std::optional<IdCounters> pending_;
    // A commit failed since the last one that succeeded, so no checkpoint has run since.
    bool checkpointOwed_ = false;
};

} // namespace zorvane::chatserver
