// Rows only this device has: the rating waiting for a connection, its own resolution row until the
// server's record takes its place, and a local row withdrawn.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace zorvane {

namespace {

constexpr const char* createPendingFeedback =
    "CREATE TABLE IF NOT EXISTS PENDINGCONVERSATIONFEEDBACK (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "conversationUid TEXT, feedback TEXT, callerAppType INTEGER, rating INTEGER, isSatisfied BOOL, "
    "resolvedAt TEXT, sends INTEGER, rowTempChatId TEXT, ownStars INTEGER)";

// Of a pending rating `p`: the server's record its row was paired with carries its very stars and words.
constexpr const char* carriedByItsRecord =
    "EXISTS (SELECT 1 FROM CUSTOMERCONVERSATIONS AS c WHERE c.tempChatId = p.rowTempChatId AND "
    "COALESCE(c.cid, 0) <> 0 AND COALESCE(c.rating, 0) = COALESCE(p.rating, 0) AND "
    "COALESCE(c.feedback, '') = COALESCE(p.feedback, ''))";

void report(const Result<void>& done) {
    if (!done) Log::print(done.error().description());
}

// The stored time of a resolution: what the store derives from the row's timestamp, the same moment however
// the text writes it.
std::optional<Date> resolutionTime(const std::string& timestamp) {
    return UtilsClassChat::sheard().convertTimeStampToDate(timestamp);
}

// A pending rating: the server's id of the record its row was paired with, if it was, and whether that record
// carries it.
struct PendingEntry {
    std::int64_t key;
    std::string resolvedAt;
    std::optional<std::int64_t> record;
    bool carried;
};

// Whether a resolution record the store could not keep follows the rating's resolution, as a stored one
// would: a record of a higher id than the one its row was paired with; unpaired, the record nearest the
// rating's time within the tolerance stands for its resolution and any of a higher id follows it, and without
// such a record one stamped past the tolerance does.
bool followedByUnstored(const PendingEntry& entry, const std::string& conversationUid,
                        const std::vector<ConversationsByUUID>& unstored) {
    struct Record {
        std::int64_t id;
        double time;
    };
    std::vector<Record> records;
    for (const auto& row : unstored) {
        if (row.id == 0 || row.type != "system" || row.isResolved != true) continue;
        if (row.conversationUid && !row.conversationUid->empty() && *row.conversationUid != conversationUid)
            continue;
        if (const auto time = row.createdOn ? row.createdOn : resolutionTime(row.timestamp.value_or("")))
            records.push_back({row.id, time->timeIntervalSinceReferenceDate()});
    }
    if (records.empty()) return false;
    std::optional<std::int64_t> own = entry.record;
    const auto ratedTime = resolutionTime(entry.resolvedAt);
    if (!own && !ratedTime) return false;
    const double ratedAt = ratedTime ? ratedTime->timeIntervalSinceReferenceDate() : 0;
    if (!own) {
        double nearest = DatabaseChat::resolutionTolerance;
        for (const auto& record : records) {
            const double distance = std::abs(record.time - ratedAt);
            if (distance <= nearest && (!own || distance < nearest || record.id < *own)) {
                nearest = distance;
                own = record.id;
            }
        }
    }
    return std::ranges::any_of(records, [&](const Record& record) {
        return own ? record.id > *own : record.time - ratedAt > DatabaseChat::resolutionTolerance;
    });
}

} // namespace

void DatabaseChat::ensurePendingFeedbackTable() {
    // Files made before the table existed get it on opening; their other tables stay as they are.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    if (!db->executeStatements(createPendingFeedback)) Log::print("Error: " + db->lastErrorMessage());
    // Tables made before the rated time and the sends were kept get their columns; an entry of theirs rates
    // no known time.
    for (const auto& [column, type] : {std::pair{"resolvedAt", " TEXT"}, {"sends", " INTEGER"}, {"rowTempChatId", " TEXT"}}) {
        if (hasColumn(*db, "PENDINGCONVERSATIONFEEDBACK", column)) continue;
        const std::string add = std::string("ALTER TABLE PENDINGCONVERSATIONFEEDBACK ADD COLUMN ") + column + type;
        if (!db->executeStatements(add)) Log::print("Error: " + db->lastErrorMessage());
    }
    migratePendingFeedbackRowIds(*db);
    // Entries kept before the store knew whose stars a row shows: the stars are the rating's own where its
    // row shows exactly them, which is all an earlier version went by.
    if (hasColumn(*db, "PENDINGCONVERSATIONFEEDBACK", "ownStars")) return;
    if (!db->executeStatements("ALTER TABLE PENDINGCONVERSATIONFEEDBACK ADD COLUMN ownStars INTEGER"))
        Log::print("Error: " + db->lastErrorMessage());
    else
        report(db->executeUpdate(
            "UPDATE PENDINGCONVERSATIONFEEDBACK AS p SET ownStars = EXISTS (SELECT 1 FROM CUSTOMERCONVERSATIONS "
            "AS c WHERE c.tempChatId = p.rowTempChatId AND COALESCE(c.rating, 0) = COALESCE(p.rating, 0) AND "
            "COALESCE(c.feedback, '') = COALESCE(p.feedback, ''))"));
}

void DatabaseChat::migratePendingFeedbackRowIds(Database& db) {
    if (!hasColumn(db, "PENDINGCONVERSATIONFEEDBACK", "resolutionId")) return;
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

void DatabaseChat::savePendingFeedback(const ResolveFeedBackRequest& request, const std::string& resolvedAt,
                                       const std::string& rowTempChatId) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    report(db->executeUpdate(
        "INSERT INTO PENDINGCONVERSATIONFEEDBACK (conversationUid, feedback, callerAppType, "
        "rating, isSatisfied, resolvedAt, sends, rowTempChatId, ownStars) VALUES (?,?,?,?,?,?,0,?,?)",
        {Value(request.conversationUid), Value(request.feedback), Value(request.callerAppType),
         Value(request.rating), Value(request.isSatisfied), Value(resolvedAt),
         rowTempChatId.empty() ? Value() : Value(rowTempChatId), Value(!rowTempChatId.empty())}));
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

void DatabaseChat::dropPendingFeedback(Database& db, std::int64_t key, const std::string& resolvedAt) {
    RatingNotSent dropped{.resolvedAt = resolvedAt, .why = "a newer resolution has come"};
    // With whether its row's stars are its own, and whether the server's record it was given on carries it.
    auto entry = db.executeQuery(
        std::string("SELECT COALESCE(p.rowTempChatId, ''), COALESCE(p.rating, 0), COALESCE(p.feedback, ''), "
                    "COALESCE(p.ownStars, 0), ") +
            carriedByItsRecord + " FROM PENDINGCONVERSATIONFEEDBACK AS p WHERE p.ID = ?",
        {Value(key)});
    if (!entry || !entry->next()) return;
    dropped.rowTempChatId = entry->string(0).value_or("");
    dropped.rating = entry->int64(1).value_or(0);
    dropped.feedback = entry->string(2).value_or("");
    dropped.starsTaken = entry->int64(3).value_or(0) != 0 && !dropped.rowTempChatId.empty();
    const bool carriedByRecord = !dropped.starsTaken && entry->int64(4).value_or(0) != 0;
    // The request names no resolution: the server would put it on the later one.
    if (!db.executeUpdate("DELETE FROM PENDINGCONVERSATIONFEEDBACK WHERE ID = ?", {Value(key)})) return;
    if (carriedByRecord)
        return Log::print("ConversationFeedback: the server's record of the resolution at " + resolvedAt +
                          " carries the rating; its answer was lost");
    // The stars this device put on its row were never sent: they go with it, and the row stays, unrated. Stars
    // a record of the server's carries are the server's and stay.
    if (dropped.starsTaken)
        report(db.executeUpdate("UPDATE CUSTOMERCONVERSATIONS SET rating = NULL, feedback = NULL, isFeedback = 0 "
                                "WHERE tempChatId = ? AND type = 'system' AND isResolved = 1",
                                {Value(dropped.rowTempChatId)}));
    Log::print("ConversationFeedback: " + dropped.why + "; the rating of the resolution at " + resolvedAt +
               " is not sent");
    // The customer's whose work drops it, whenever its commit comes.
    StoreWriteScope::afterCommit(db, [dropped = std::move(dropped), session = CustomerSession::ofThisWork()]() mutable {
        noteRatingNotSent(std::move(dropped), *session);
    });
}

void DatabaseChat::starsNowTheRecords(Database& db, const std::string& rowTempChatId) {
    if (rowTempChatId.empty()) return;
    report(db.executeUpdate("UPDATE PENDINGCONVERSATIONFEEDBACK SET ownStars = 0 WHERE rowTempChatId = ?",
                            {Value(rowTempChatId)}));
}

namespace {

struct RatingsNotSent {
    std::mutex mutex;
    std::vector<DatabaseChat::RatingNotSent> ratings;
};

} // namespace

std::vector<DatabaseChat::RatingNotSent> DatabaseChat::takeRatingsNotSent() {
    const auto held = CustomerSession::ofThisWork()->held<RatingsNotSent>();
    const std::lock_guard lock(held->mutex);
    return std::exchange(held->ratings, {});
}

void DatabaseChat::noteRatingNotSent(RatingNotSent rating) {
    noteRatingNotSent(std::move(rating), *CustomerSession::ofThisWork());
}

void DatabaseChat::noteRatingNotSent(RatingNotSent rating, CustomerSession& session) {
    const auto held = session.held<RatingsNotSent>();
    const std::lock_guard lock(held->mutex);
    held->ratings.push_back(std::move(rating));
}

void DatabaseChat::supersedePendingFeedback(const std::string& conversationUid,
                                            const std::string& resolvedAt) {
    const auto statusTime = resolutionTime(resolvedAt);
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    auto rows =
        db->executeQuery("SELECT ID, resolvedAt FROM PENDINGCONVERSATIONFEEDBACK WHERE conversationUid = ?",
                         {Value(conversationUid)});
    std::vector<std::pair<std::int64_t, std::string>> earlier;
    while (rows && rows->next())
        earlier.emplace_back(rows->int64(0).value_or(0), rows->string(1).value_or(""));
    for (const auto& [key, ratedAt] : earlier) {
        // Of a status's own second, it may be the same resolution again.
        const auto ratedTime = resolutionTime(ratedAt);
        if (!resolvedAt.empty() && (!statusTime || (ratedTime && *ratedTime >= *statusTime))) continue;
        dropPendingFeedback(*db, key, ratedAt);
    }
    report(scope.finish());
}

std::vector<std::int64_t> DatabaseChat::dropSupersededFeedback(const std::string& conversationUid,
                                                               const std::vector<ConversationsByUUID>& unstored) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return {};
    StoreWriteScope scope(*db);
    auto superseded = dropSupersededFeedback(*db, conversationUid, unstored);
    report(scope.finish());
    return superseded;
}

std::vector<std::int64_t> DatabaseChat::dropSupersededFeedback(Database& db, const std::string& conversationUid,
                                                               const std::vector<ConversationsByUUID>& unstored) {
    // Each rating with the server's id of the record its row was paired with, if it was, and whether that
    // record carries it: the server's own stars on it, not those this device put there, are the rating's.
    auto pending = db.executeQuery(
        std::string(
            "SELECT p.ID, p.resolvedAt, (SELECT c.cid FROM CUSTOMERCONVERSATIONS AS c WHERE c.tempChatId = "
            "p.rowTempChatId AND COALESCE(c.cid, 0) <> 0 LIMIT 1), COALESCE(p.ownStars, 0) = 0 AND ") +
            carriedByItsRecord + " FROM PENDINGCONVERSATIONFEEDBACK AS p WHERE p.conversationUid = ?",
        {Value(conversationUid)});
    if (!pending) {
        Log::print(pending.error().description());
        return {};
    }
    std::vector<PendingEntry> entries;
    while (pending->next())
        entries.push_back({pending->int64(0).value_or(0), pending->string(1).value_or(""), pending->int64(2),
                           pending->int64(3).value_or(0) != 0});
    const std::string laterRecords =
        "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? AND "
        "type = 'system' AND isResolved = 1 AND COALESCE(cid, 0) <> 0 AND ";
    std::vector<std::int64_t> superseded;
    const auto drop = [&](const PendingEntry& entry) {
        superseded.push_back(entry.key);
        dropPendingFeedback(db, entry.key, entry.resolvedAt);
    };
    for (const auto& entry : entries) {
        // The server took it and its answer was lost: sending it again would count it twice.
        if (entry.carried) {
            drop(entry);
            continue;
        }
        if (followedByUnstored(entry, conversationUid, unstored)) {
            drop(entry);
            continue;
        }
        std::vector<Value> arguments{Value(conversationUid)};
        std::string condition;
        if (entry.record) {
            // Paired: the server's ids grow, so a record of a higher id is a later resolution.
            condition = "cid > ?";
            arguments.emplace_back(*entry.record);
        } else if (const auto time = resolutionTime(entry.resolvedAt)) {
            condition = "createdOn > ?";
            arguments.emplace_back(time->addingTimeInterval(resolutionTolerance));
        } else {
            continue;
        }
        auto later = db.executeQuery(laterRecords + condition, arguments);
        if (later && later->next() && later->int64(0).value_or(0) > 0) drop(entry);
    }
    return superseded;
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
    // Stored under its server id already: the row keeps the provisional id it was paired under.
    auto known = db.executeQuery(
        "SELECT tempChatId, rating, feedback, isFeedback FROM CUSTOMERCONVERSATIONS WHERE cid = ? LIMIT 1",
        {Value(record.id)});
    if (!known) return;
    if (known->next()) {
        const auto paired = known->string(0).value_or("");
        if (!paired.empty() && (!record.tempChatId || record.tempChatId->empty())) record.tempChatId = paired;
        // The record's own stars replace any the device put there.
        if (carriesRating) starsNowTheRecords(db, paired);
        return keepRatingFrom(*known, 1);
    }
}

bool DatabaseChat::ownResolutionRowAwaitsRecord(const std::string& tempChatId) {
    if (tempChatId.empty()) return false;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    auto own = db->executeQuery("SELECT conversationUid, createdOn FROM CUSTOMERCONVERSATIONS WHERE tempChatId = ? "
                                "AND COALESCE(cid, 0) = 0 AND type = 'system' AND isResolved = 1 LIMIT 1",
                                {Value(tempChatId)});
    if (!own || !own->next()) return false;
    const auto conversationUid = own->string(0).value_or("");
    const auto time = own->date(1);
    if (!time) return true;
    auto later = db->executeQuery(
        "SELECT EXISTS (SELECT 1 FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? AND type = 'system' AND "
        "isResolved = 1 AND COALESCE(cid, 0) <> 0 AND COALESCE(tempChatId, '') = '' AND createdOn > ?)",
        {Value(conversationUid), Value(time->addingTimeInterval(resolutionTolerance))});
    return later && later->next() && later->int64(0).value_or(0) == 0;
}

std::int64_t DatabaseChat::newestRowKey() {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return 0;
    auto newest = db->executeQuery("SELECT COALESCE(MAX(ID), 0) FROM CUSTOMERCONVERSATIONS");
    return newest && newest->next() ? newest->int64(0).value_or(0) : 0;
}

std::vector<DatabaseChat::ResolutionPair>
DatabaseChat::pairResolutionRecords(const std::string& conversationUid,
                                    const std::optional<RatedOwnRow>& rated) {
    std::vector<ResolutionPair> made;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return made;
    StoreWriteScope scope(*db);
    struct Row {
        std::int64_t key;
        std::int64_t id;
        std::string tempChatId;
        double time;
        std::int64_t rating;
        std::string feedback;
        bool isFeedback;
        bool rated() const { return isFeedback || rating != 0; }
    };
    const auto read = [&](const char* which) {
        std::vector<Row> rows;
        auto found = db->executeQuery(
            std::string(
                "SELECT ID, COALESCE(cid, 0), COALESCE(tempChatId, ''), createdOn, COALESCE(rating, 0), "
                "COALESCE(feedback, "
                "''), COALESCE(isFeedback, 0) FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? AND "
                "type = 'system' AND isResolved = 1 AND createdOn IS NOT NULL AND ") +
                which,
            {Value(conversationUid)});
        while (found && found->next())
            rows.push_back({found->int64(0).value_or(0), found->int64(1).value_or(0),
                            found->string(2).value_or(""),
                            found->date(3).value_or(Date()).timeIntervalSinceReferenceDate(),
                            found->int64(4).value_or(0), found->string(5).value_or(""),
                            found->int64(6).value_or(0) != 0});
        return rows;
    };
    // The screen's own rows not yet paired, and the server's records no own row has been paired with.
    const auto own = read("COALESCE(cid, 0) = 0 AND COALESCE(tempChatId, '') <> ''");
    const auto records =
        own.empty() ? std::vector<Row>{} : read("COALESCE(cid, 0) <> 0 AND COALESCE(tempChatId, '') = ''");
    // The server stamps its record by a clock of its own, and the records of several resolutions may lie
    // within the tolerance of one status: the nearest pairs go first, a record carrying an own row's rating
    // before any other, of two as near the earlier.
    struct Pair {
        bool otherRating;
        double distance;
        double recordTime;
        std::int64_t recordKey;
        std::size_t ownAt, recordAt;
        auto operator<=>(const Pair&) const = default;
    };
    std::vector<Pair> pairs;
    for (std::size_t o = 0; o < own.size(); ++o) {
        for (std::size_t r = 0; r < records.size(); ++r) {
            const double distance = std::abs(records[r].time - own[o].time);
            if (distance > resolutionTolerance) continue;
            // A rating just given pairs with a record stored before its status came only when the record has
            // the status's very second (a page that came first): another is of an earlier resolution.
            if (rated && own[o].tempChatId == rated->tempChatId && records[r].key <= rated->storedAfter &&
                distance != 0)
                continue;
            const bool sameRating = records[r].rated() && records[r].rating == own[o].rating &&
                                    records[r].feedback == own[o].feedback;
            pairs.push_back({!sameRating, distance, records[r].time, records[r].key, o, r});
        }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<bool> ownPaired(own.size()), recordPaired(records.size());
    for (const auto& pair : pairs) {
        if (ownPaired[pair.ownAt] || recordPaired[pair.recordAt]) continue;
        ownPaired[pair.ownAt] = recordPaired[pair.recordAt] = true;
        const auto& mine = own[pair.ownAt];
        const auto& record = records[pair.recordAt];
        // The record takes the own row's provisional id, and the rating given there while it carries none;
        // the own row goes: one resolution, one row.
        const bool keepsRating = !record.rated() && mine.rated();
        report(db->executeUpdate("UPDATE CUSTOMERCONVERSATIONS SET tempChatId = ?, rating = ?, feedback = ?, "
                                 "isFeedback = ? WHERE ID = ?",
                                 {Value(mine.tempChatId), Value(keepsRating ? mine.rating : record.rating),
                                  Value(keepsRating ? mine.feedback : record.feedback),
                                  Value(keepsRating || record.isFeedback), Value(record.key)}));
        report(db->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONS WHERE ID = ?", {Value(mine.key)}));
        if (record.rated()) starsNowTheRecords(*db, mine.tempChatId);
        made.push_back({mine.tempChatId, record.id});
    }
    dropSupersededFeedback(*db, conversationUid);
    report(scope.finish());
    return made;
}

} // namespace zorvane
