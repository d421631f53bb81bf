// Unsent work kept in the store: each change of an item's state (queued, failed, withdrawn) is one commit,
// so a process that ends at any instant leaves each item in one state.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "platform/foundation/Log.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

#include <algorithm>

namespace zorvane {

namespace {

// tempChatId is UNIQUE, so the INSERT OR REPLACE in saveTopicChoiceItems moves an item already
// under another choice instead of adding a second row. The AUTOINCREMENT ID keeps insertion order,
// which the backfill in ensureUnsentWorkTables and the ORDER BY in getTopicChoiceItems rely on.
constexpr const char* createTopicChoiceItems =
    "CREATE TABLE IF NOT EXISTS TOPICCHOICEITEMS (ID INTEGER PRIMARY KEY AUTOINCREMENT, tempChatId TEXT UNIQUE, "
    "choiceId TEXT)";

// One row per queued text, keyed by tempChatId. recordTextEnds overwrites it whole, and
// recordedTextEnds drops it once the text is no longer in UNSENDNEWCHATMESSAGE.
constexpr const char* createTextEnds =
    "CREATE TABLE IF NOT EXISTS TEXTENDS (tempChatId TEXT PRIMARY KEY, ends INTEGER, closes INTEGER)";

// The three flag columns hold 0 or 1. A file made without beforeItWent gets it from
// ensureUnsentWorkTables, and recordedTextFailures reads 0 in its place while it is still missing.
constexpr const char* createTextFailures =
    "CREATE TABLE IF NOT EXISTS TEXTFAILURES (tempChatId TEXT PRIMARY KEY, cause TEXT, bytes INTEGER, "
    "cannotHelp INTEGER, tooBigCloseAlone INTEGER, beforeItWent INTEGER)";

// The key of the choice that holds the item bound first.
constexpr const char* choiceOfItem = "(SELECT choiceId FROM TOPICCHOICEITEMS WHERE tempChatId = ?)";

// Failures are only logged and the caller carries on. A statement that fails inside a write scope
// therefore shows only in the log and in whatever scope.finish() then returns.
void reportUnsentWork(const Result<void>& done) {
    if (!done) Log::print(done.error().description());
}

} // namespace

// Can run on every opening because each CREATE is IF NOT EXISTS and each ALTER is guarded by
// hasColumn. Each step stands alone: a failed step logs its error and the next one still runs.
void DatabaseChat::ensureUnsentWorkTables() {
    // Files made before the table existed get it on opening.
    Database* db = StoreConnection::acquire(databasePath);
    // With no database, nothing is created; later calls that acquire the store find the tables
    // missing.
    if (!db) return;
    if (!db->executeStatements(createTopicChoiceItems)) Log::print("Error: " + db->lastErrorMessage());
    if (!db->executeStatements(createTextEnds)) Log::print("Error: " + db->lastErrorMessage());
    if (!db->executeStatements(createTextFailures)) Log::print("Error: " + db->lastErrorMessage());
    // A failure kept before texts refused before they went were told apart reads as one at the text's own close.
    if (!hasColumn(*db, "TEXTFAILURES", "beforeItWent") &&
        !db->executeStatements("ALTER TABLE TEXTFAILURES ADD COLUMN beforeItWent INTEGER"))
        Log::print("Error: " + db->lastErrorMessage());
    // A table made before choices had keys held one choice at a time: its items become that choice, under
    // the key of its first item.
    if (!hasColumn(*db, "TOPICCHOICEITEMS", "choiceId") &&
        !db->executeStatements("ALTER TABLE TOPICCHOICEITEMS ADD COLUMN choiceId TEXT"))
        Log::print("Error: " + db->lastErrorMessage());
    // Only touches rows whose choiceId is NULL, so later runs leave keyed choices alone. For
    // example, old rows ID 1 'a' and ID 2 'b' both get choiceId 'a', the tempChatId of the lowest
    // ID.
    reportUnsentWork(db->executeUpdate("UPDATE TOPICCHOICEITEMS SET choiceId = (SELECT tempChatId FROM "
                                       "TOPICCHOICEITEMS ORDER BY ID LIMIT 1) WHERE choiceId IS NULL"));
}

// Dequeues the text, marks its rows failed and records or clears its failure details, all in one
// scope. Passing no failure deletes any earlier record, so stale details cannot outlive a new
// failure.
void DatabaseChat::failUnsentMessage(const std::string& tempChatId, const std::optional<TextFailure>& failure) {
    if (tempChatId.empty()) return;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    reportUnsentWork(db->executeUpdate("DELETE FROM UNSENDNEWCHATMESSAGE WHERE tempChatId = ?", {Value(tempChatId)}));
    // IS NOT 1 also matches rows whose isFailed is NULL, which <> 1 would skip. Rows already
    // failed are left untouched.
    reportUnsentWork(db->executeUpdate("UPDATE CUSTOMERCONVERSATIONS SET isFailed = 1 WHERE tempChatId = ? AND isFailed IS NOT 1", {Value(tempChatId)}));
    // The bool fields are stored as int64 0 or 1, and the size as int64.
    if (failure)
        reportUnsentWork(db->executeUpdate(
            "INSERT OR REPLACE INTO TEXTFAILURES (tempChatId, cause, bytes, cannotHelp, tooBigCloseAlone, "
            "beforeItWent) VALUES (?, ?, ?, ?, ?, ?)",
            {Value(tempChatId), Value(failure->cause), Value(static_cast<std::int64_t>(failure->bytes)),
             Value(std::int64_t{failure->sendingAgainCannotHelp}), Value(std::int64_t{failure->onATooBigCloseAlone}),
             Value(std::int64_t{failure->refusedBeforeItWent})}));
    else
        reportUnsentWork(db->executeUpdate("DELETE FROM TEXTFAILURES WHERE tempChatId = ?", {Value(tempChatId)}));
    reportUnsentWork(scope.finish());
}

// Returns one entry per stored text. The PRIMARY KEY means no tempChatId appears twice.
std::map<std::string, DatabaseChat::TextFailure> DatabaseChat::recordedTextFailures() {
    std::map<std::string, TextFailure> failures;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return failures;
    // A file of the previous version that a refusing disk kept the column out of is read as it is: each of its
    // failures reads as one at the text's own close, as it does once the column is added.
    const std::string beforeItWent = hasColumn(*db, "TEXTFAILURES", "beforeItWent") ? "beforeItWent" : "0";
    auto rows = db->executeQuery("SELECT tempChatId, cause, bytes, cannotHelp, tooBigCloseAlone, " + beforeItWent +
                                 " FROM TEXTFAILURES");
    while (rows && rows->next())
        failures[rows->string(0).value_or("")] = {
            .cause = rows->string(1).value_or(""),
            .bytes = static_cast<std::size_t>(std::max<std::int64_t>(rows->int64(2).value_or(0), 0)),
            .sendingAgainCannotHelp = rows->int64(3).value_or(0) != 0,
            .onATooBigCloseAlone = rows->int64(4).value_or(0) != 0,
            .refusedBeforeItWent = rows->int64(5).value_or(0) != 0};
    // Rows with a NULL tempChatId were collected under "" and are dropped here.
    failures.erase("");
    return failures;
}

void DatabaseChat::forgetTextFailure(const std::string& tempChatId) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    reportUnsentWork(db->executeUpdate("DELETE FROM TEXTFAILURES WHERE tempChatId = ?", {Value(tempChatId)}));
    reportUnsentWork(scope.finish());
}

// Clears the text's failed mark and its failure record. If the transaction does not run, or its
// writes are later reported as not kept, the same work is owed to StoreConnection under a name
// that includes the tempChatId.
void DatabaseChat::settleTextTheServerHolds(const std::string& tempChatId) {
    if (tempChatId.empty() || databasePath.empty()) return;
    const auto settle = [tempChatId](DatabaseChat& store) {
        store.updateFailedStatus(tempChatId, false);
        store.forgetTextFailure(tempChatId);
    };
    const auto owe = [path = databasePath, settle, tempChatId,
                      session = std::weak_ptr<CustomerSession>(CustomerSession::ofThisWork())] {
        StoreConnection::oweSetup(
            path,
            [path, settle, session](Database&) {
                const auto owner = session.lock();
                // Once the session is gone or has ended, the owed settle does nothing.
                if (!owner || owner->hasEnded()) return;
                DatabaseChat store;
                store.databasePath = path;
                settle(store);
            },
            "written late: a text the server holds " + tempChatId);
    };
    // A failed transaction owes the work at once. Otherwise whenWritesEnd's kept flag decides:
    // false owes it, true means the write stood.
    if (!runInTransaction([&] { settle(*this); })) return owe();
    whenWritesEnd([owe](bool kept) {
        if (!kept) owe();
    });
}

// Picks the lowest-ID failed row for the text and fills only the selected columns plus tempChatId
// and isFailed. The other fields keep their defaults.
std::optional<ConversationsByUUID> DatabaseChat::storedFailedRow(const std::string& tempChatId) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db || tempChatId.empty()) return std::nullopt;
    auto rows = db->executeQuery("SELECT type, content, conversationUid, isFromWidget, timestamp, createdOn FROM "
                                 "CUSTOMERCONVERSATIONS WHERE tempChatId = ? AND isFailed = 1 ORDER BY ID LIMIT 1",
                                 {Value(tempChatId)});
    if (!rows || !rows->next()) return std::nullopt;
    ConversationsByUUID row{.tempChatId = tempChatId,
                            .content = rows->string(1),
                            .timestamp = rows->string(4),
                            .type = rows->string(0),
                            .conversationUid = rows->string(2),
                            .isFromWidget = rows->boolValue(3),
                            .isFailed = true};
    row.createdOn = rows->date(5);
    return row;
}

// Finds the customer's own rows in the conversation that have no server id, are not failed, and
// are neither queued nor in UPLOADSINFLIGHT, so nothing will send them. It marks them failed and
// returns their tempChatIds.
std::vector<std::string> DatabaseChat::failStrandedRows(const std::string& conversationUid) {
    std::vector<std::string> stranded;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return stranded;
    StoreWriteScope scope(*db);
    // The customer's own rows only: the device's resolution, welcome and greeting rows are the
    // organisation's side or system rows and are never sent as they stand.
    constexpr const char* strandedRows =
        "FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? AND COALESCE(cid, 0) = 0 AND isFromWidget = 1 "
        "AND COALESCE(isFailed, 0) = 0 AND COALESCE(isWelcomeMessage, 0) = 0 "
        "AND COALESCE(type, '') NOT IN ('system', 'welcomeMessage') "
        "AND tempChatId IS NOT NULL AND tempChatId <> '' "
        "AND tempChatId NOT IN (SELECT tempChatId FROM UNSENDNEWCHATMESSAGE WHERE tempChatId IS NOT NULL) "
        "AND tempChatId NOT IN (SELECT tempChatId FROM UPLOADSINFLIGHT WHERE tempChatId IS NOT NULL)";
    // The NOT IN subqueries exclude NULLs because a single NULL in a NOT IN list makes the test
    // unknown for every row, which would match nothing.
    auto rows = db->executeQuery(std::string("SELECT tempChatId ") + strandedRows, {Value(conversationUid)});
    if (!rows) {
        Log::print(rows.error().description());
        return stranded;
    }
    while (rows->next())
        if (auto id = rows->string(0)) stranded.push_back(*id);
    // Nothing was found, so there is nothing to mark.
    if (stranded.empty()) return stranded;
    // Reuses the same predicate as a subquery, so the rows marked are the ones just returned
    // without binding each id. The single ? takes conversationUid.
    reportUnsentWork(db->executeUpdate(std::string("UPDATE CUSTOMERCONVERSATIONS SET isFailed = 1 WHERE isFailed IS NOT 1 AND "
                                         "tempChatId IN (SELECT tempChatId ") +
                                 strandedRows + ")",
                             {Value(conversationUid)}));
    reportUnsentWork(scope.finish());
    return stranded;
}

// Returns true for empty or equal ids, since there is nothing to move. Returns false if the store
// cannot be opened or the scope fails to finish.
bool DatabaseChat::moveOwnUnsentRows(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || from == to) return true;
    // Held in memory for want of room: sent and written later under the conversation they are in now.
    for (auto held : unkeptSends()) {
        if (held.row.conversationUid != from) continue;
        held.row.conversationUid = to;
        if (held.message) held.message->conversationUId = to;
        holdUnkeptSend(std::move(held));
    }
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    StoreWriteScope scope(*db);
    // The customer's own rows the server does not hold; the organisation's rows and the device's greeting or
    // resolution rows stay where they were. Every statement binds (to, from).
    const std::string ownUnsent =
        "SELECT tempChatId FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ?2 AND COALESCE(cid, 0) = 0 "
        "AND isFromWidget = 1 AND COALESCE(isWelcomeMessage, 0) = 0 "
        "AND COALESCE(type, '') NOT IN ('system', 'welcomeMessage') AND tempChatId IS NOT NULL AND tempChatId <> ''";
    // Numbered parameters let every statement share this one (to, from) vector even though
    // ownUnsent repeats ?2.
    const std::vector<Value> moved = {Value(to), Value(from)};
    // Files must move before their rows. ownUnsent selects rows still under `from`, so once
    // CUSTOMERCONVERSATIONS is updated this subquery would find nothing.
    reportUnsentWork(db->executeUpdate("UPDATE CUSTOMERCONVERSATIONFILES SET conversationUid = ?1 WHERE "
                                       "conversationUid = ?2 AND tempChatId IN (" + ownUnsent + ")",
                                       moved));
    reportUnsentWork(db->executeUpdate("UPDATE CUSTOMERCONVERSATIONS SET conversationUid = ?1 WHERE "
                                       "conversationUid = ?2 AND tempChatId IN (" + ownUnsent + ")",
                                       moved));
    // The queue and the uploads are moved in full for the conversation, with no own-row filter.
    reportUnsentWork(
        db->executeUpdate("UPDATE UNSENDNEWCHATMESSAGE SET conversationUId = ?1 WHERE conversationUId = ?2", moved));
    reportUnsentWork(
        db->executeUpdate("UPDATE UPLOADSINFLIGHT SET conversationUid = ?1 WHERE conversationUid = ?2", moved));
    const auto finished = scope.finish();
    reportUnsentWork(finished);
    // Only the scope's result decides the return value; failed statements before it are only
    // logged.
    return finished.ok();
}

// Records the server's id on every row with this tempChatId, moves it to the given conversation
// and clears isFailed. Empty ids or a zero id do nothing.
void DatabaseChat::settleOwnRow(const std::string& tempChatId, std::int64_t id, const std::string& conversationUid) {
    if (tempChatId.empty() || id == 0 || conversationUid.empty()) return;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    reportUnsentWork(db->executeUpdate("UPDATE CUSTOMERCONVERSATIONS SET cid = ?1, conversationUid = ?2, "
                                       "isNotNewChat = 1, isUpdateStatus = 1, isFailed = 0 WHERE tempChatId = ?3",
                                       {Value(id), Value(conversationUid), Value(tempChatId)}));
    reportUnsentWork(scope.finish());
}

// True if some other customer row with a server id has a higher ID than this text's first row. For
// example, 'x' at ID 10 and 'y' at ID 12 with cid 55 gives true. An unknown text makes MIN NULL,
// ID > NULL never holds, and the result is false.
bool DatabaseChat::ownTextPlacedAfter(const std::string& tempChatId) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db || tempChatId.empty()) return false;
    // The customer's own rows only: the device's greeting, welcome and resolution rows are not theirs.
    auto rows = db->executeQuery(
        "SELECT 1 FROM CUSTOMERCONVERSATIONS WHERE ID > (SELECT MIN(ID) FROM CUSTOMERCONVERSATIONS WHERE tempChatId "
        "= ?1) AND COALESCE(cid, 0) <> 0 AND isFromWidget = 1 AND COALESCE(isWelcomeMessage, 0) = 0 "
        "AND COALESCE(type, '') NOT IN ('system', 'welcomeMessage') AND tempChatId IS NOT NULL "
        "AND tempChatId NOT IN ('', ?1) LIMIT 1",
        {Value(tempChatId)});
    if (!rows) {
        Log::print(rows.error().description());
        return false;
    }
    return rows->next();
}

// Points at the first non-empty id, which becomes the key of the new choice.
void DatabaseChat::saveTopicChoiceItems(const std::vector<std::string>& tempChatIds) {
    const auto first = std::find_if(tempChatIds.begin(), tempChatIds.end(), [](const auto& id) { return !id.empty(); });
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    // The prune runs even when the list holds no ids, so an empty call only removes finished
    // choices.
    StoreWriteScope scope(*db);
    // Choices that are over (nothing of theirs waits any more) go; one still on its way keeps its items.
    reportUnsentWork(db->executeUpdate(
        "DELETE FROM TOPICCHOICEITEMS WHERE choiceId IS NULL OR choiceId NOT IN (SELECT choice.choiceId FROM "
        "TOPICCHOICEITEMS AS choice JOIN UNSENDNEWCHATMESSAGE AS queued ON queued.tempChatId = choice.tempChatId "
        "WHERE choice.choiceId IS NOT NULL)"));
    // For ["", "a", "b"] the rows written are (a, a) and (b, a). A list of empty strings writes
    // nothing.
    if (first != tempChatIds.end()) {
        for (const auto& id : tempChatIds)
            if (!id.empty())
                reportUnsentWork(db->executeUpdate(
                    "INSERT OR REPLACE INTO TOPICCHOICEITEMS (tempChatId, choiceId) VALUES (?, ?)",
                    {Value(id), Value(*first)}));
    }
    reportUnsentWork(scope.finish());
}

// Given any item, returns every item of the same choice in insertion order. An unknown item makes
// the subquery NULL, and choiceId = NULL matches no row, so the result is empty.
std::vector<std::string> DatabaseChat::getTopicChoiceItems(const std::string& tempChatId) {
    std::vector<std::string> ids;
    if (tempChatId.empty()) return ids;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return ids;
    auto rows = db->executeQuery(
        std::string("SELECT tempChatId FROM TOPICCHOICEITEMS WHERE choiceId = ") + choiceOfItem + " ORDER BY ID",
        {Value(tempChatId)});
    if (!rows) {
        Log::print(rows.error().description());
        return ids;
    }
    while (rows->next())
        if (auto id = rows->string(0)) ids.push_back(*id);
    return ids;
}

// Removes the whole choice the given item belongs to, not just that item.
void DatabaseChat::clearTopicChoiceItems(const std::string& tempChatId) {
    if (tempChatId.empty()) return;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    reportUnsentWork(db->executeUpdate(std::string("DELETE FROM TOPICCHOICEITEMS WHERE choiceId = ") + choiceOfItem,
                                       {Value(tempChatId)}));
    reportUnsentWork(scope.finish());
}

// Both lists leave the queue, but only `dropped` also loses its conversation rows, so dequeued
// texts stay on screen. An empty tempChatId keeps the choice's items.
void DatabaseChat::withdrawTopicChoiceItems(const std::string& tempChatId, const std::vector<std::string>& dropped,
                                            const std::vector<std::string>& dequeued) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    for (const auto* ids : {&dropped, &dequeued})
        for (const auto& id : *ids)
            reportUnsentWork(db->executeUpdate("DELETE FROM UNSENDNEWCHATMESSAGE WHERE tempChatId = ?", {Value(id)}));
    for (const auto& id : dropped)
        reportUnsentWork(db->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONS WHERE tempChatId = ?", {Value(id)}));
    if (!tempChatId.empty())
        reportUnsentWork(db->executeUpdate(
            std::string("DELETE FROM TOPICCHOICEITEMS WHERE choiceId = ") + choiceOfItem, {Value(tempChatId)}));
    reportUnsentWork(scope.finish());
}

// Pruning commits in its own scope before the read, so only texts still queued are returned. NULL
// ids are gathered under "" and erased.
std::map<std::string, std::pair<int, int>> DatabaseChat::recordedTextEnds() {
    std::map<std::string, std::pair<int, int>> counted;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return counted;
    {
        // The texts that have left the queue since (answered, failed) are let go.
        StoreWriteScope scope(*db);
        reportUnsentWork(
            db->executeUpdate("DELETE FROM TEXTENDS WHERE tempChatId NOT IN (SELECT tempChatId FROM "
                              "UNSENDNEWCHATMESSAGE WHERE tempChatId IS NOT NULL)"));
        reportUnsentWork(scope.finish());
    }
    auto rows = db->executeQuery("SELECT tempChatId, ends, closes FROM TEXTENDS");
    while (rows && rows->next())
        counted[rows->string(0).value_or("")] = {static_cast<int>(rows->int64(1).value_or(0)),
                                                 static_cast<int>(rows->int64(2).value_or(0))};
    counted.erase("");
    return counted;
}

// Replaces any earlier counts for the text rather than adding to them.
void DatabaseChat::recordTextEnds(const std::string& tempChatId, int ends, int closes) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db || tempChatId.empty()) return;
    StoreWriteScope scope(*db);
    reportUnsentWork(
        db->executeUpdate("INSERT OR REPLACE INTO TEXTENDS (tempChatId, ends, closes) VALUES (?, ?, ?)",
                          {Value(tempChatId), Value(std::int64_t{ends}), Value(std::int64_t{closes})}));
    reportUnsentWork(scope.finish());
}

// Deletes the text's counts in their own scope.
void DatabaseChat::forgetTextEnds(const std::string& tempChatId) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    reportUnsentWork(db->executeUpdate("DELETE FROM TEXTENDS WHERE tempChatId = ?", {Value(tempChatId)}));
    reportUnsentWork(scope.finish());
}

} // namespace zorvane
