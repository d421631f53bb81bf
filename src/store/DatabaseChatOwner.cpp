// Whose the store is: the customer it was made for and the sync point its rows reached, kept in the file
// itself, so that neither depends on the settings file, which a full disk can cost its values.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

#include <chrono>
#include <optional>
#include <utility>

namespace zorvane {

namespace {

constexpr const char* createStoreRecord =
    "CREATE TABLE IF NOT EXISTS STORERECORD (name TEXT PRIMARY KEY, value)";
constexpr const char* customerName = "customer";
constexpr const char* syncPointName = "syncPoint";
constexpr const char* conversationName = "conversation";
constexpr const char* conversationOwnerName = "conversationOwner";

// Asked without a failing statement: inside a store transaction a failure would end it.
bool hasStoreRecord(Database& db) {
    auto found = db.executeQuery("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'STORERECORD'");
    return found && found->next() && found->int64(0).value_or(0) > 0;
}

Result<void> writeRecord(Database& db, const char* name, const Value& value) {
    return db.executeUpdate("INSERT OR REPLACE INTO STORERECORD (name, value) VALUES (?, ?)", {Value(name), value});
}

} // namespace

void DatabaseChat::ensureStoreRecordTable() {
    // Files made before the table existed get it on opening: they record nobody until a customer is presented.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    if (!db->executeStatements(createStoreRecord)) Log::print("Error: " + db->lastErrorMessage());
}

namespace {

// The text the file records under `name`; none when it records none or cannot be read.
std::optional<std::string> recordedText(const std::string& path, const char* name) {
    Database* db = StoreConnection::acquire(path);
    if (!db || !hasStoreRecord(*db)) return std::nullopt;
    auto rows = db->executeQuery("SELECT value FROM STORERECORD WHERE name = ?", {Value(name)});
    if (!rows || !rows->next()) return std::nullopt;
    return rows->string(0);
}

} // namespace

std::optional<std::string> DatabaseChat::recordedCustomer() { return recordedText(databasePath, customerName); }

bool DatabaseChat::recordCustomer(const std::string& customerEmail) {
    const auto record = [customerEmail](Database& db) {
        (void)db.executeStatements(createStoreRecord);
        (void)writeRecord(db, customerName, Value(customerEmail));
    };
    Database* db = StoreConnection::acquire(databasePath);
    if (db) {
        StoreWriteScope scope(*db);
        record(*db);
        if (scope.finish()) return true;
    }
    // A full disk: the file still records what it did, and the first transaction on it that commits records the
    // customer. Meanwhile the settings say whose it is, as for a file that never recorded anyone.
    if (!databasePath.empty()) StoreConnection::oweSetup(databasePath, record, "customer");
    return false;
}

std::optional<std::string> DatabaseChat::recordedConversation(const std::string& ownerDigest) {
    if (recordedText(databasePath, conversationOwnerName) != ownerDigest) return std::nullopt;
    return recordedText(databasePath, conversationName);
}

void DatabaseChat::recordConversation(const std::string& conversationUid, const std::string& ownerDigest) {
    if (conversationUid.empty() || recordedConversation(ownerDigest) == conversationUid) return;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db || !hasStoreRecord(*db)) return;
    StoreWriteScope scope(*db);
    (void)writeRecord(*db, conversationName, Value(conversationUid));
    (void)writeRecord(*db, conversationOwnerName, Value(ownerDigest));
    if (auto kept = scope.finish(); !kept) Log::print(kept.error().description());
}

bool DatabaseChat::holdsAnything() {
    const auto session = CustomerSession::ofThisWork();
    if (!unkeptSends().empty() || !unkeptRows(*session).empty()) return true;
    Database* db = StoreConnection::acquire(databasePath);
    // A file that cannot be read cannot be said to be empty.
    if (!db) return true;
    for (const char* table :
         {"CUSTOMERCONVERSATIONS", "CUSTOMERCONVERSATIONFILES", "UNSENDNEWCHATMESSAGE",
          "PENDINGCONVERSATIONFEEDBACK", "UPLOADSINFLIGHT", "UPLOADEDFILES", "TOPICCHOICEITEMS"}) {
        // A file of an earlier version may lack a table: nothing is in it.
        auto found = db->executeQuery("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                                      {Value(table)});
        if (!found || !found->next()) return true;
        if (found->int64(0).value_or(0) == 0) continue;
        auto rows = db->executeQuery("SELECT 1 FROM " + std::string(table) + " LIMIT 1");
        if (!rows || rows->next()) return true;
    }
    // The conversation of someone who may not be the one presented is theirs too.
    return recordedText(databasePath, conversationName).has_value();
}

std::int64_t DatabaseChat::recordedSyncPoint() {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db || !hasStoreRecord(*db)) return 0;
    auto rows = db->executeQuery("SELECT value FROM STORERECORD WHERE name = ?", {Value(syncPointName)});
    if (!rows || !rows->next()) return 0;
    return rows->int64(0).value_or(0);
}

Result<void> DatabaseChat::recordSyncPoint(Database& db, std::int64_t point) {
    // A file without the table (one whose schema is still owed) records none: its transaction is not failed
    // for it.
    if (!hasStoreRecord(db)) return {};
    return writeRecord(db, syncPointName, Value(point));
}

namespace {

std::string hubLimitName(const std::string& server) {
    return "hubMessageLimit-" + sha256Hex(server);
}
std::string hubLimitWordsName(const std::string& server) {
    return "hubMessageLimitWords-" + sha256Hex(server);
}

} // namespace

std::optional<DatabaseChat::HubLimit> DatabaseChat::recordedHubLimit(const std::string& server) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db || !hasStoreRecord(*db)) return std::nullopt;
    auto rows = db->executeQuery("SELECT name, value FROM STORERECORD WHERE name IN (?, ?)",
                                 {Value(hubLimitName(server)), Value(hubLimitWordsName(server))});
    HubLimit limit;
    while (rows && rows->next()) {
        if (rows->string(0) == hubLimitName(server))
            limit.bytes = static_cast<std::size_t>(std::max<std::int64_t>(rows->int64(1).value_or(0), 0));
        else
            limit.words = rows->string(1).value_or("");
    }
    if (limit.bytes == 0) return std::nullopt;
    return limit;
}

void DatabaseChat::recordHubLimit(const std::string& server, const HubLimit& limit) {
    // Learned again by the next end at such a message when it cannot be kept: nothing is owed for it.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db || !hasStoreRecord(*db)) return;
    StoreWriteScope scope(*db);
    (void)writeRecord(*db, hubLimitName(server).c_str(), Value(static_cast<std::int64_t>(limit.bytes)));
    (void)writeRecord(*db, hubLimitWordsName(server).c_str(), Value(limit.words));
    if (auto kept = scope.finish(); !kept) Log::print(kept.error().description());
}

bool DatabaseChat::forgetHubLimit(const std::string& server) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    if (!hasStoreRecord(*db)) return true;
    StoreWriteScope scope(*db);
    const bool removed = static_cast<bool>(db->executeUpdate(
        "DELETE FROM STORERECORD WHERE name IN (?, ?)", {Value(hubLimitName(server)), Value(hubLimitWordsName(server))}));
    auto kept = scope.finish();
    if (!kept) Log::print(kept.error().description());
    return removed && kept;
}

bool DatabaseChat::nameFileAnew(const std::vector<std::filesystem::path>& namedAs, const std::filesystem::path& to) {
    const auto root = FileManager::defaultManager().documentsRoot();
    if (!root) return true;
    const auto path = (*root / FileManager::storeFileName).string();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return !error;
    // A connection of its own: the store's are refused while the file is withheld.
    Database db(path);
    if (!db.open()) return false;
    db.setFailuresEndTransactions(true);
    // Briefly: a try that finds the file busy is tried again with the change.
    db.setBusyTimeout(std::chrono::milliseconds(500));
    auto table = db.executeQuery(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'CUSTOMERCONVERSATIONFILES'");
    if (!table || !table->next()) return false;
    if (table->int64(0).value_or(0) == 0) return true;
    table->close();
    // Where a row's address names the file, or one inside it (a folder that moves), the same under `to`.
    const auto renamed = [&](const std::string& address) -> std::optional<std::string> {
        const auto url = URL::make(address);
        if (!url || url->scheme() != "file") return std::nullopt;
        const auto file = std::filesystem::path(url->path()).lexically_normal();
        for (const auto& old : namedAs) {
            const auto inside = file.lexically_relative(old.lexically_normal());
            if (inside.empty() || *inside.begin() == "..") continue;
            return URL::fileURL((inside == "." ? to : to / inside).string()).absoluteString();
        }
        return std::nullopt;
    };
    if (!db.beginTransaction()) return false;
    auto rows = db.executeQuery("SELECT ID, url FROM CUSTOMERCONVERSATIONFILES WHERE url LIKE 'file:%'");
    if (!rows) return false;
    std::vector<std::pair<std::int64_t, std::string>> changes;
    while (rows->next())
        if (auto address = renamed(rows->string(1).value_or("")))
            changes.emplace_back(rows->int64(0).value_or(0), std::move(*address));
    bool written = !rows->error();
    rows->close();
    for (const auto& [id, address] : changes)
        written = written && db.executeUpdate("UPDATE CUSTOMERCONVERSATIONFILES SET url = ? WHERE ID = ?",
                                              {Value(address), Value(id)});
    if (!written) {
        (void)db.rollback();
        return false;
    }
    return static_cast<bool>(db.commit());
}

} // namespace zorvane
