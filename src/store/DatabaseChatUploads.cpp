// The server's records of uploaded attachment files, kept by provisional id.
#include "store/DatabaseChat.h"

#include "platform/foundation/Log.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

namespace zorvane {

// Creates the table only when it is missing, so running it at every open leaves existing rows
// alone. A failure is only logged and never reported to the caller.
void DatabaseChat::ensureUploadedFilesTable() {
    // Files made before the table existed get it on opening; their other tables stay as they are.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    if (!db->executeStatements("CREATE TABLE IF NOT EXISTS UPLOADEDFILES (tempChatId TEXT PRIMARY KEY, "
                               "documentName TEXT, documentType TEXT, documentOrignalName TEXT, caption TEXT)"))
        Log::print("Error: " + db->lastErrorMessage());
}

void DatabaseChat::saveUploadedFile(const UploadNewFilesData& file) {
    // Records are keyed by the provisional id, so a file without one, absent or empty, is dropped
    // silently.
    if (!file.tempChatId || file.tempChatId->empty()) return;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    // Either takes the process's writer turn and begins a transaction, or joins one this thread
    // already has open on the file. When it joins, the row is committed only with that outer
    // transaction.
    StoreWriteScope scope(*db);
    // INSERT OR REPLACE on the primary key, so saving the same provisional id twice keeps only the
    // later values.
    auto done = db->executeUpdate("INSERT OR REPLACE INTO UPLOADEDFILES (tempChatId, documentName, documentType, "
                                  "documentOrignalName, caption) VALUES (?,?,?,?,?)",
                                  {Value(file.tempChatId), Value(file.documentName), Value(file.documentType),
                                   Value(file.documentOrignalName), Value(file.caption)});
    if (!done) Log::print(done.error().description());
    // Commits when this scope began the transaction, or rolls back after a failed insert; either
    // outcome is only logged.
    if (auto finished = scope.finish(); !finished) Log::print(finished.error().description());
}

std::optional<UploadNewFilesData> DatabaseChat::getUploadedFile(const std::string& tempChatId) {
    Database* db = StoreConnection::acquire(databasePath);
    // A missing store, an empty id and an unknown id all give nullopt, so callers cannot tell them
    // apart.
    if (!db || tempChatId.empty()) return std::nullopt;
    auto rows = db->executeQuery("SELECT documentName, documentType, documentOrignalName, caption FROM UPLOADEDFILES "
                                 "WHERE tempChatId = ?",
                                 {Value(tempChatId)});
    if (!rows) {
        Log::print(rows.error().description());
        return std::nullopt;
    }
    // The primary key allows at most one row per id, so the first row is the only one.
    if (!rows->next()) return std::nullopt;
    return UploadNewFilesData{.documentName = rows->string(0),
                              .documentType = rows->string(1),
                              .tempChatId = tempChatId,
                              .documentOrignalName = rows->string(2),
                              .caption = rows->string(3)};
}

} // namespace zorvane
