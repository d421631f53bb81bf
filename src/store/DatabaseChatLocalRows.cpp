// Rows only this device has: the rating waiting for a connection, its own resolution row until the
// server's record takes its place, and a local row withdrawn.
#include "store/DatabaseChat.h"

#include "platform/foundation/Log.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

namespace zorvane {

namespace {

constexpr const char* createPendingFeedback =
    "CREATE TABLE IF NOT EXISTS PENDINGCONVERSATIONFEEDBACK (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "conversationUid TEXT, feedback TEXT, callerAppType INTEGER, rating INTEGER, isSatisfied BOOL, "
    "resolutionId INTEGER, sends INTEGER)";

void report(const Result<void>& done) {
    if (!done) Log::print(done.error().description());
}

} // namespace

void DatabaseChat::ensurePendingFeedbackTable() {
    // Files made before the table existed get it on opening; their other tables stay as they are.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    if (!db->executeStatements(createPendingFeedback)) Log::print("Error: " + db->lastErrorMessage());
    // Tables made before the rated row and the sends were kept get their columns; an entry of theirs rates
    // no known row.
    for (const char* column : {"resolutionId INTEGER", "sends INTEGER"}) {
        const std::string add = std::string("ALTER TABLE PENDINGCONVERSATIONFEEDBACK ADD COLUMN ") + column;
        (void)db->executeStatements(add);
    }
}

void DatabaseChat::savePendingFeedback(const ResolveFeedBackRequest& request, std::int64_t resolutionId) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    report(db->executeUpdate(
        "INSERT INTO PENDINGCONVERSATIONFEEDBACK (conversationUid, feedback, callerAppType, "
        "rating, isSatisfied, resolutionId, sends) VALUES (?,?,?,?,?,?,0)",
        {Value(request.conversationUid), Value(request.feedback), Value(request.callerAppType),
         Value(request.rating), Value(request.isSatisfied), Value(resolutionId)}));
    report(scope.finish());
}

std::vector<DatabaseChat::PendingFeedback> DatabaseChat::getAllPendingFeedbacks() {
    std::vector<PendingFeedback> result;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return result;
    auto rows =
        db->executeQuery("SELECT ID, conversationUid, feedback, callerAppType, rating, isSatisfied, resolutionId, "
                         "sends FROM PENDINGCONVERSATIONFEEDBACK ORDER BY ID");
    if (!rows) {
        Log::print(rows.error().description());
        return result;
    }
    while (rows->next()) {
        result.push_back(PendingFeedback{.key = rows->int64(0).value_or(0),
                                         .request = {.conversationUid = rows->string(1).value_or(""),
                                                     .feedback = rows->string(2).value_or(""),
                                                     .callerAppType = rows->int64(3).value_or(0),
                                                     .rating = rows->int64(4).value_or(0),
                                                     .isSatisfied = rows->int64(5).value_or(0) != 0},
                                         .resolutionId = rows->int64(6).value_or(0),
                                         .sends = rows->int64(7).value_or(0)});
    }
    return result;
}

void DatabaseChat::deletePendingFeedback(std::int64_t key) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    report(db->executeUpdate("DELETE FROM PENDINGCONVERSATIONFEEDBACK WHERE ID = ?", {Value(key)}));
    report(scope.finish());
}

void DatabaseChat::countPendingFeedbackSend(std::int64_t key) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    report(db->executeUpdate("UPDATE PENDINGCONVERSATIONFEEDBACK SET sends = COALESCE(sends, 0) + 1 WHERE ID = ?",
                             {Value(key)}));
    report(scope.finish());
}

void DatabaseChat::settlePendingFeedbackOf(std::int64_t resolutionId) {
    if (resolutionId == 0) return;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    report(db->executeUpdate("DELETE FROM PENDINGCONVERSATIONFEEDBACK WHERE resolutionId = ?", {Value(resolutionId)}));
    report(scope.finish());
}

bool DatabaseChat::hasResolutionAfter(const std::string& conversationUid, std::int64_t resolutionId) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    auto rows = db->executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? AND "
                                 "type = 'system' AND isResolved = 1 AND cid > ?",
                                 {Value(conversationUid), Value(resolutionId)});
    if (!rows) {
        Log::print(rows.error().description());
        return false;
    }
    return rows->next() && rows->int64(0).value_or(0) > 0;
}

bool DatabaseChat::rateStoredResolution(std::int64_t resolutionId, const ResolveFeedBackRequest& request) {
    if (resolutionId == 0) return false;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    StoreWriteScope scope(*db);
    const auto done = db->executeUpdate("UPDATE CUSTOMERCONVERSATIONS SET rating = ?, feedback = ?, isFeedback = 1 "
                                        "WHERE cid = ? AND type = 'system'",
                                        {Value(request.rating), Value(request.feedback), Value(resolutionId)});
    report(done);
    const bool rated = done && db->changes() > 0;
    report(scope.finish());
    return rated;
}

void DatabaseChat::deleteConversationUsingTempId(const std::string& tempChatId) {
    if (tempChatId.empty()) return;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    report(db->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONS WHERE tempChatId = ?", {Value(tempChatId)}));
    report(scope.finish());
}

void DatabaseChat::takeOwnResolutionRow(Database& db, ConversationsByUUID& record) {
    if (record.id == 0 || record.type != "system" || record.isResolved != true) return;
    // A record that carries no rating (the feedback not yet taken, or lost) keeps the one given here.
    const bool carriesRating = record.isFeedback == true || record.rating.value_or(0) != 0;
    // A stored row is rated when it has the flag or stars: a row written back as it was read carries no flag.
    const auto keepRatingFrom = [&](const ResultSet& row, int first) {
        if (carriesRating || (row.int64(first + 2).value_or(0) == 0 && row.int64(first).value_or(0) == 0)) return;
        record.rating = row.int64(first);
        record.feedback = row.string(first + 1);
        record.isFeedback = true;
    };
    auto known = db.executeQuery(
        "SELECT rating, feedback, isFeedback FROM CUSTOMERCONVERSATIONS WHERE cid = ? LIMIT 1",
        {Value(record.id)});
    if (!known) return;
    if (known->next()) return keepRatingFrom(*known, 0); // stored under its server id already
    auto own = db.executeQuery(
        "SELECT tempChatId, rating, feedback, isFeedback FROM CUSTOMERCONVERSATIONS WHERE (cid = 0 OR cid IS "
        "NULL) "
        "AND type = 'system' AND isResolved = 1 AND conversationUid = ? AND tempChatId IS NOT NULL "
        "AND tempChatId <> '' ORDER BY ID LIMIT 1",
        {Value(record.conversationUid)});
    if (!own || !own->next()) return;
    // Stored under the own row's provisional id, the record updates that row instead of adding another.
    record.tempChatId = own->string(0);
    keepRatingFrom(*own, 1);
}

} // namespace zorvane
