// Rows only this device has: the rating waiting for a connection, its own resolution row until the
// server's record takes its place, and a local row withdrawn.
#include "store/DatabaseChat.h"

#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

namespace zorvane {

namespace {

constexpr const char* createPendingFeedback =
    "CREATE TABLE IF NOT EXISTS PENDINGCONVERSATIONFEEDBACK (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "conversationUid TEXT, feedback TEXT, callerAppType INTEGER, rating INTEGER, isSatisfied BOOL, "
    "resolvedAt TEXT, sends INTEGER)";

void report(const Result<void>& done) {
    if (!done) Log::print(done.error().description());
}

// The stored time of a resolution: what the store derives from the row's timestamp, the same moment however
// the text writes it.
std::optional<Date> resolutionTime(const std::string& timestamp) {
    return UtilsClassChat::sheard().convertTimeStampToDate(timestamp);
}

} // namespace

void DatabaseChat::ensurePendingFeedbackTable() {
    // Files made before the table existed get it on opening; their other tables stay as they are.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    if (!db->executeStatements(createPendingFeedback)) Log::print("Error: " + db->lastErrorMessage());
    // Tables made before the rated time and the sends were kept get their columns; an entry of theirs rates
    // no known time.
    for (const char* column : {"resolvedAt TEXT", "sends INTEGER"}) {
        const std::string add = std::string("ALTER TABLE PENDINGCONVERSATIONFEEDBACK ADD COLUMN ") + column;
        (void)db->executeStatements(add);
    }
    migratePendingFeedbackRowIds(*db);
}

void DatabaseChat::migratePendingFeedbackRowIds(Database& db) {
    if (!db.executeQuery("SELECT resolutionId FROM PENDINGCONVERSATIONFEEDBACK LIMIT 0")) return;
    StoreWriteScope scope(db);
    // The id named the server's record of the resolution, or, from a server that sent the conversation's
    // number, nothing the store holds; then the device's own row with the same rating tells the time.
    constexpr const char* named = "resolvedAt IS NULL AND COALESCE(resolutionId, 0) <> 0";
    const std::string takeTimeOf =
        "UPDATE PENDINGCONVERSATIONFEEDBACK AS p SET resolvedAt = (SELECT c.timestamp FROM "
        "CUSTOMERCONVERSATIONS AS c WHERE c.type = 'system' AND c.isResolved = 1 AND "
        "c.conversationUid = p.conversationUid AND ";
    report(db.executeUpdate(takeTimeOf + "c.cid = p.resolutionId LIMIT 1) WHERE " + named));
    report(db.executeUpdate(takeTimeOf +
                            "COALESCE(c.cid, 0) = 0 AND c.rating = p.rating AND COALESCE(c.feedback, '') = "
                            "COALESCE(p.feedback, '') ORDER BY c.ID DESC LIMIT 1) WHERE " +
                            named));
    auto unknown =
        db.executeQuery(std::string("SELECT COUNT(*) FROM PENDINGCONVERSATIONFEEDBACK WHERE ") + named);
    const auto dropped = unknown && unknown->next() ? unknown->int64(0).value_or(0) : 0;
    report(db.executeUpdate(std::string("DELETE FROM PENDINGCONVERSATIONFEEDBACK WHERE ") + named));
    report(db.executeUpdate("ALTER TABLE PENDINGCONVERSATIONFEEDBACK DROP COLUMN resolutionId"));
    const auto finished = scope.finish();
    report(finished);
    if (finished && dropped > 0)
        Log::print("ConversationFeedback: " + std::to_string(dropped) +
                   " pending rating(s) of an earlier version name no stored resolution; not sent");
}

void DatabaseChat::savePendingFeedback(const ResolveFeedBackRequest& request, const std::string& resolvedAt) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    report(db->executeUpdate(
        "INSERT INTO PENDINGCONVERSATIONFEEDBACK (conversationUid, feedback, callerAppType, "
        "rating, isSatisfied, resolvedAt, sends) VALUES (?,?,?,?,?,?,0)",
        {Value(request.conversationUid), Value(request.feedback), Value(request.callerAppType),
         Value(request.rating), Value(request.isSatisfied), Value(resolvedAt)}));
    report(scope.finish());
}

std::vector<DatabaseChat::PendingFeedback> DatabaseChat::getAllPendingFeedbacks() {
    std::vector<PendingFeedback> result;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return result;
    auto rows = db->executeQuery(
        "SELECT ID, conversationUid, feedback, callerAppType, rating, isSatisfied, resolvedAt, "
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
                                         .resolvedAt = rows->string(6).value_or(""),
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
    report(db->executeUpdate(
        "UPDATE PENDINGCONVERSATIONFEEDBACK SET sends = COALESCE(sends, 0) + 1 WHERE ID = ?", {Value(key)}));
    report(scope.finish());
}

bool DatabaseChat::hasResolutionAfter(const std::string& conversationUid, const std::string& resolvedAt) {
    const auto time = resolutionTime(resolvedAt);
    if (!time) return false;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    auto rows = db->executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? AND "
                                 "type = 'system' AND isResolved = 1 AND createdOn > ?",
                                 {Value(conversationUid), Value(*time)});
    if (!rows) {
        Log::print(rows.error().description());
        return false;
    }
    return rows->next() && rows->int64(0).value_or(0) > 0;
}

bool DatabaseChat::rateStoredResolution(const std::string& conversationUid, const std::string& resolvedAt,
                                        const ResolveFeedBackRequest& request) {
    if (resolvedAt.empty()) return false;
    const auto time = resolutionTime(resolvedAt);
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    StoreWriteScope scope(*db);
    const auto done = db->executeUpdate(
        "UPDATE CUSTOMERCONVERSATIONS SET rating = ?, feedback = ?, isFeedback = 1 WHERE ID = "
        "(SELECT ID FROM CUSTOMERCONVERSATIONS WHERE COALESCE(cid, 0) <> 0 AND type = 'system' AND isResolved = 1 AND "
        "conversationUid = ? AND (createdOn = ? OR timestamp = ?) ORDER BY ID LIMIT 1)",
        {Value(request.rating), Value(request.feedback), Value(conversationUid), Value(time),
         Value(resolvedAt)});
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
    // The own row of the same resolution has the record's time: the status it was made from gave it.
    auto own = db.executeQuery(
        "SELECT tempChatId, rating, feedback, isFeedback FROM CUSTOMERCONVERSATIONS WHERE (cid = 0 OR cid IS "
        "NULL) AND type = 'system' AND isResolved = 1 AND conversationUid = ? AND (createdOn = ? OR "
        "timestamp = ?) "
        "AND tempChatId IS NOT NULL AND tempChatId <> '' ORDER BY ID LIMIT 1",
        {Value(record.conversationUid), Value(record.createdOn), Value(record.timestamp)});
    if (!own || !own->next()) return;
    // Stored under the own row's provisional id, the record updates that row instead of adding another.
    record.tempChatId = own->string(0);
    keepRatingFrom(*own, 1);
}

} // namespace zorvane
