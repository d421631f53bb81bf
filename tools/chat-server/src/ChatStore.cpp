#include "ChatStore.h"

#include "BlobSource.h"
#include "RandomToken.h"

#include "platform/json/RecordCoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zorvane::chatserver {

namespace {

constexpr std::string_view schema = R"(
CREATE TABLE IF NOT EXISTS tokens (token TEXT PRIMARY KEY, channel TEXT NOT NULL, customer TEXT,
                                   issued_at INTEGER NOT NULL, serial INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS customers (id INTEGER PRIMARY KEY, email TEXT NOT NULL, name TEXT NOT NULL,
                                      conversation_uid TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS conversations (uid TEXT PRIMARY KEY, id INTEGER NOT NULL, customer_id INTEGER NOT NULL,
                                          resolved INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, conversation_uid TEXT NOT NULL, row TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS files (stored_name TEXT PRIMARY KEY, owner TEXT NOT NULL, serial INTEGER NOT NULL,
                                  content_type TEXT NOT NULL, original_name TEXT NOT NULL, bytes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)";

// One row, written at every start-up to prove that the folder keeps what is written.
constexpr std::string_view startupCheckSchema =
    "CREATE TABLE IF NOT EXISTS startup_check (id INTEGER PRIMARY KEY, mark TEXT NOT NULL)";

std::int64_t millis(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

std::chrono::system_clock::time_point fromMillis(std::int64_t value) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(value));
}

template <class T> Result<T> failed(const std::string& what, const std::string& why) {
    return Result<T>::failure(ErrorKind::database, what + ": " + why);
}

} // namespace

Result<std::unique_ptr<ChatStore>> ChatStore::open(const std::filesystem::path& folder) {
    using Opened = std::unique_ptr<ChatStore>;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        return failed<Opened>("cannot make the data folder " + folder.string(), error ? error.message() : "not a folder");
    }
    // The state file holds tokens and addresses: no one but the owner lists or reads the folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error) return failed<Opened>("cannot restrict the data folder " + folder.string(), error.message());
    // Two servers on one folder would hand out the same ids and overwrite each other's rows. The lock
    // goes with the process, so a killed server leaves none behind.
    const auto lockPath = folder / lockName;
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return failed<Opened>("cannot open " + lockPath.string(), std::strerror(errno));
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(lockFd);
        if (cause == EWOULDBLOCK) {
            return failed<Opened>("the data folder " + folder.string() + " is in use by another chat server",
                                  "stop that one, or give this one a --data folder of its own");
        }
        return failed<Opened>("cannot lock the data folder " + folder.string(), std::strerror(cause));
    }
    Opened store(new ChatStore(folder / fileName, lockFd));
    // The file is made owner-only by the database; its journal files take the same mode.
    if (!store->db_.open()) return failed<Opened>("cannot open " + store->db_.path(), store->db_.lastErrorMessage());
    // Written through on every change, each commit synced to the disk before it returns, so that what is
    // acknowledged survives a power cut; the write-ahead log makes that one sync of the log per commit.
    // A file system that refuses the log leaves the file in rollback mode, where a download's read would lock
    // out every write: the mode the database answers is checked, not assumed.
    // SQLite answers "wal" even where the log's shared memory cannot be mapped, so the answer is not
    // enough: the folder is proved with a real write, read back here and through a connection of its own,
    // as downloads read.
    const auto refusesLog = [&](std::optional<std::string> cause) {
        return failed<Opened>("cannot keep a write-ahead log for " + store->db_.path(),
                              "its file system refuses it; give --data a folder on a local disk" +
                                  (cause ? " (" + *cause + ")" : std::string()));
    };
    {
        auto mode = store->db_.executeQuery("PRAGMA journal_mode = WAL");
        if (!mode) return refusesLog(mode.error().message);
        if (!mode->next() || mode->string(0).value_or("") != "wal") return refusesLog(std::nullopt);
    }
    if (auto done = store->db_.executeUpdate("PRAGMA synchronous = FULL"); !done)
        return failed<Opened>("cannot set up " + store->db_.path(), done.error().message);
    if (auto proved = store->proveLog(); !proved) return refusesLog(proved.error().message);
    if (!store->db_.executeStatements(schema)) {
        return failed<Opened>("cannot make the tables of " + store->db_.path(), store->db_.lastErrorMessage());
    }
    return store;
}

Result<void> ChatStore::proveLog() {
    const auto mark = RandomToken::hex(16);
    if (!mark) return Result<void>::failure(ErrorKind::other, "no random source");
    auto done = db_.beginTransaction();
    if (done) done = db_.executeUpdate(startupCheckSchema);
    if (done) done = db_.executeUpdate("INSERT OR REPLACE INTO startup_check (id, mark) VALUES (1, ?)", {*mark});
    if (done) done = db_.commit();
    if (!done) {
        if (db_.isInTransaction()) (void)db_.rollback();
        return done;
    }
    {
        auto here = db_.executeQuery("SELECT mark FROM startup_check WHERE id = 1");
        if (!here) return here.error();
        if (!here->next() || here->string(0).value_or("") != *mark) {
            return Result<void>::failure(ErrorKind::database, "what was written does not read back");
        }
    }
    auto there = BlobSource::readText(path_, "SELECT mark FROM startup_check WHERE id = 1");
    if (!there) return there.error();
    if (*there != *mark) return Result<void>::failure(ErrorKind::database, "a second connection does not see what was written");
    return Result<void>::success();
}

ChatStore::~ChatStore() {
    db_.close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

Result<ChatStore::Contents> ChatStore::load() {
    Contents contents;
    const auto query = [&](std::string_view sql) { return db_.executeQuery(sql); };
    auto tokens = query("SELECT token, channel, customer, issued_at, serial FROM tokens");
    if (!tokens) return failed<Contents>("cannot read the tokens", tokens.error().message);
    while (tokens->next()) {
        contents.tokens.emplace(tokens->string(0).value_or(""),
                                TokenRecord{.channel = tokens->string(1).value_or(""),
                                            .customer = tokens->string(2),
                                            .issuedAt = fromMillis(tokens->int64(3).value_or(0)),
                                            .serial = static_cast<std::uint64_t>(tokens->int64(4).value_or(0))});
    }
    auto customers = query("SELECT id, email, name, conversation_uid, created_at FROM customers ORDER BY id");
    if (!customers) return failed<Contents>("cannot read the customers", customers.error().message);
    while (customers->next()) {
        contents.customers.push_back(CustomerRecord{.id = customers->int64(0).value_or(0),
                                                    .email = customers->string(1).value_or(""),
                                                    .name = customers->string(2).value_or(""),
                                                    .conversationUid = customers->string(3).value_or(""),
                                                    .createdAt = fromMillis(customers->int64(4).value_or(0))});
    }
    auto conversations = query("SELECT uid, id, customer_id, resolved FROM conversations");
    if (!conversations) return failed<Contents>("cannot read the conversations", conversations.error().message);
    std::map<std::string, std::size_t, std::less<>> byUid;
    while (conversations->next()) {
        byUid.emplace(conversations->string(0).value_or(""), contents.conversations.size());
        contents.conversations.push_back(ConversationRecord{.id = conversations->int64(1).value_or(0),
                                                            .uid = conversations->string(0).value_or(""),
                                                            .customerId = conversations->int64(2).value_or(0),
                                                            .resolved = conversations->boolValue(3).value_or(false)});
    }
    // Ids grow with time, so in id order each conversation's messages come oldest first.
    auto messages = query("SELECT conversation_uid, row FROM messages ORDER BY id");
    if (!messages) return failed<Contents>("cannot read the messages", messages.error().message);
    while (messages->next()) {
        const auto conversation = byUid.find(messages->string(0).value_or(""));
        auto row = json::decode<ConversationsByUUID>(messages->string(1).value_or(""));
        if (!row) return failed<Contents>("a stored message cannot be read", row.error().message);
        if (conversation != byUid.end()) contents.conversations[conversation->second].messages.push_back(std::move(*row));
    }
    // The files' lengths only: their bytes stay on disk until one is served.
    auto files = query("SELECT stored_name, owner, serial, content_type, original_name, length(bytes) FROM files "
                       "ORDER BY serial");
    if (!files) return failed<Contents>("cannot read the files", files.error().message);
    while (files->next()) {
        contents.files.push_back(FileRecord{.stored = StoredFile{.storedName = files->string(0).value_or(""),
                                                                 .contentType = files->string(3).value_or(""),
                                                                 .originalName = files->string(4).value_or(""),
                                                                 .length = static_cast<std::size_t>(
                                                                     std::max<std::int64_t>(files->int64(5).value_or(0), 0))},
                                            .owner = files->string(1).value_or(""),
                                            .serial = static_cast<std::uint64_t>(files->int64(2).value_or(0))});
    }
    auto counters = query("SELECT name, value FROM counters");
    if (!counters) return failed<Contents>("cannot read the counters", counters.error().message);
    while (counters->next()) {
        const auto name = counters->string(0).value_or("");
        const auto value = counters->int64(1).value_or(0);
        if (name == "customer") contents.counters.nextCustomerId = value;
        else if (name == "conversation") contents.counters.nextConversationId = value;
        else if (name == "message") contents.counters.nextMessageId = value;
        else if (name == "serial") contents.counters.nextSerial = static_cast<std::uint64_t>(value);
    }
    saved_ = contents.counters;
    // A counter is written with the rows it numbers; a file written by an older server may still hold one
    // behind its rows, and no id is ever handed out twice.
    auto& next = contents.counters;
    for (const auto& customer : contents.customers) next.nextCustomerId = std::max(next.nextCustomerId, customer.id + 1);
    for (const auto& conversation : contents.conversations) {
        next.nextConversationId = std::max(next.nextConversationId, conversation.id + 1);
    }
    auto lastMessage = query("SELECT max(id) FROM messages");
    if (!lastMessage) return failed<Contents>("cannot read the messages", lastMessage.error().message);
    if (lastMessage->next()) next.nextMessageId = std::max(next.nextMessageId, lastMessage->int64(0).value_or(0) + 1);
    for (const auto& [text, token] : contents.tokens) next.nextSerial = std::max(next.nextSerial, token.serial + 1);
    for (const auto& file : contents.files) next.nextSerial = std::max(next.nextSerial, file.serial + 1);
    return contents;
}

void ChatStore::begin() {
    failure_.reset();
    pending_.reset();
    // The log is checkpointed only after a commit that succeeded, and starts again from its beginning only
    // once a checkpoint has copied all of it back: after a log that filled the disk, every commit would
    // append to its end and fail for ever. So after a failed commit each operation first copies back what
    // no reader still needs, which lets its write start the log again, in the room the log already takes.
    if (checkpointOwed_) (void)db_.executeUpdate("PRAGMA wal_checkpoint(PASSIVE)");
    if (auto begun = db_.beginTransaction(); !begun) failure_ = begun.error().message;
}

void ChatStore::rollback() {
    if (db_.isInTransaction()) (void)db_.rollback();
    failure_.reset();
    pending_.reset();
}

Result<void> ChatStore::commit(std::string_view what) {
    if (!failure_ && db_.isInTransaction()) {
        if (auto done = db_.commit(); !done) failure_ = done.error().message;
    }
    if (!failure_) {
        checkpointOwed_ = false;
        if (pending_) saved_ = *pending_;
        pending_.reset();
        return Result<void>::success();
    }
    if (db_.isInTransaction()) (void)db_.rollback();
    pending_.reset();
    checkpointOwed_ = true;
    const auto why = std::move(*failure_);
    failure_.reset();
    std::fprintf(stderr, "zorvane-chat-server: could not save %.*s: %s; it is not acknowledged\n", int(what.size()),
                 what.data(), why.c_str());
    return Result<void>::failure(ErrorKind::database, "could not save " + std::string(what) + ": " + why);
}


void ChatStore::write(std::string_view sql, const std::vector<Value>& values) {
    // After a failure the transaction is rolled back whole, so the rest of it is not tried.
    if (failure_) return;
    if (auto done = db_.executeUpdate(sql, values); !done) failure_ = done.error().message;
}

void ChatStore::saveToken(std::string_view token, const TokenRecord& record) {
    write("INSERT OR REPLACE INTO tokens (token, channel, customer, issued_at, serial) VALUES (?, ?, ?, ?, ?)",
          {token, record.channel, record.customer, millis(record.issuedAt), static_cast<std::int64_t>(record.serial)});
}

void ChatStore::dropToken(std::string_view token) { write("DELETE FROM tokens WHERE token = ?", {token}); }

void ChatStore::addCustomer(const CustomerRecord& customer, const ConversationRecord& conversation) {
    write("INSERT INTO customers (id, email, name, conversation_uid, created_at) VALUES (?, ?, ?, ?, ?)",
          {customer.id, customer.email, customer.name, customer.conversationUid, millis(customer.createdAt)});
    addConversation(conversation);
}

void ChatStore::saveCustomerName(const CustomerRecord& customer) {
    write("UPDATE customers SET name = ? WHERE id = ?", {customer.name, customer.id});
}

void ChatStore::dropCustomer(const CustomerRecord& customer) {
    write("DELETE FROM messages WHERE conversation_uid = ?", {customer.conversationUid});
    write("DELETE FROM conversations WHERE uid = ?", {customer.conversationUid});
    write("DELETE FROM customers WHERE id = ?", {customer.id});
}

void ChatStore::addConversation(const ConversationRecord& conversation) {
    write("INSERT INTO conversations (uid, id, customer_id, resolved) VALUES (?, ?, ?, ?)",
          {conversation.uid, conversation.id, conversation.customerId, conversation.resolved});
}

void ChatStore::saveConversationStatus(std::string_view conversationUid, bool resolved) {
    write("UPDATE conversations SET resolved = ? WHERE uid = ?", {resolved, conversationUid});
}

void ChatStore::addMessage(const ConversationsByUUID& row) {
    const auto text = json::encode(row);
    if (!text) {
        if (!failure_) failure_ = text.error().message;
        return;
    }
    write("INSERT INTO messages (id, conversation_uid, row) VALUES (?, ?, ?)", {row.id, row.conversationUid.value_or(""), *text});
}

void ChatStore::saveMessage(const ConversationsByUUID& row) {
    const auto text = json::encode(row);
    if (!text) {
        if (!failure_) failure_ = text.error().message;
        return;
    }
    write("UPDATE messages SET row = ? WHERE id = ?", {*text, row.id});
}

void ChatStore::saveFile(const FileRecord& file, const Blob& bytes) {
    write("INSERT INTO files (stored_name, owner, serial, content_type, original_name, bytes) VALUES (?, ?, ?, ?, ?, ?)",
          {file.stored.storedName, file.owner, static_cast<std::int64_t>(file.serial), file.stored.contentType,
           file.stored.originalName, bytes});
}

Result<std::unique_ptr<FileSource>> ChatStore::openFile(std::string_view storedName) const {
    // The serial is the file's own: a row id may be taken again, a serial never.
    auto source =
        BlobSource::open(path_, "SELECT rowid, serial FROM files WHERE stored_name = ?", storedName, "files", "bytes");
    if (!source) return source.error();
    return std::unique_ptr<FileSource>(std::move(*source));
}

void ChatStore::saveCounters(const IdCounters& counters) {
    const auto& before = pending_ ? *pending_ : saved_;
    const std::pair<const char*, std::pair<std::int64_t, std::int64_t>> values[] = {
        {"customer", {counters.nextCustomerId, before.nextCustomerId}},
        {"conversation", {counters.nextConversationId, before.nextConversationId}},
        {"message", {counters.nextMessageId, before.nextMessageId}},
        {"serial", {static_cast<std::int64_t>(counters.nextSerial), static_cast<std::int64_t>(before.nextSerial)}},
    };
    for (const auto& [name, value] : values) {
        if (value.first != value.second) write("INSERT OR REPLACE INTO counters (name, value) VALUES (?, ?)", {name, value.first});
    }
    pending_ = counters;
}

} // namespace zorvane::chatserver
