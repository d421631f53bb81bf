#include "store/DatabaseChat.h"

#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/ConversationByZeroId.h"
#include "store/MessageRow.h"
#include "store/QueriesChat.h"
#include "store/StoreConnection.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace zorvane {

namespace {

constexpr const char* defaultPassphrase = "Pombrel7";

// The name the store's tables are owed under, when a full disk kept them from being made.
constexpr const char* schemaSetup = StoreConnection::tablesSetup;
// The name the store's record of its sync point is owed under, when "LastMessageId" moved outside a commit.
constexpr const char* syncPointSetup = "sync point";

std::mutex& passphraseMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& passphraseValue() {
    static std::string value = defaultPassphrase;
    return value;
}

// Whether `id` moves the sync point: it only ever moves forward. An id past what a JSON number carries
// exactly is stored with its message but never becomes that point, and one such id kept from before gives
// way to the next sane one, so an absurd id cannot freeze it.
bool movesSyncPoint(std::int64_t id, std::int64_t syncPoint) {
    return id > 0 && id <= DatabaseChat::largestSyncPoint && (id > syncPoint || syncPoint > DatabaseChat::largestSyncPoint);
}

// Messages past the sync point that were received but could not be stored: the sync point stays below the
// lowest of them, so that the next catch-up brings them again, until one is stored.
class UnstoredMessages {
  public:
    void add(const std::vector<std::int64_t>& ids) {
        const auto syncPoint = CustomUserDefaultChat::sheard().getLastMessageId();
        std::lock_guard lock(mutex_);
        for (const auto id : ids)
            if (movesSyncPoint(id, syncPoint)) ids_.insert(id);
    }
    void remove(const std::vector<std::int64_t>& ids) {
        std::lock_guard lock(mutex_);
        for (const auto id : ids) ids_.erase(id);
    }
    // Whether the sync point may move to `id`: nothing unstored at or below it.
    bool allows(std::int64_t id) {
        std::lock_guard lock(mutex_);
        return ids_.empty() || *ids_.begin() > id;
    }
    // The lowest unstored id that is not among `storedNow` (sorted): the sync point stays below it. Each step
    // of the walk passes one of `storedNow`, so a catch-up that stores what an earlier one could not costs
    // one lookup a row, whatever the session holds.
    std::optional<std::int64_t> lowestOutside(const std::vector<std::int64_t>& storedNow) {
        std::lock_guard lock(mutex_);
        for (const auto unstored : ids_)
            if (!std::binary_search(storedNow.begin(), storedNow.end(), unstored)) return unstored;
        return std::nullopt;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        ids_.clear();
    }

  private:
    std::mutex mutex_;
    std::set<std::int64_t> ids_;
};

// The customer's: a log-out ends them with the session, so the next customer's sync point owes nothing to them.
std::shared_ptr<UnstoredMessages> unstoredMessages(CustomerSession& session) {
    return session.held<UnstoredMessages>();
}

// What this thread's open transaction would move "LastMessageId" past once it commits: the server ids of
// the rows it stores, and those it passes without a row. The settings file is rewritten once per reply,
// not once per item, and never for rows that were not kept. `session`: the customer's session the
// transaction began in, whose sync point it is, whenever it ends.
struct PendingSyncPoint {
    std::vector<std::int64_t> rows;
    std::optional<std::int64_t> passed;
    std::shared_ptr<CustomerSession> session;
};
thread_local PendingSyncPoint pendingSyncPoint;

// The outermost transaction begins: it works for the session of the work that begins it.
void beginSyncPoint(bool fresh) {
    if (fresh) pendingSyncPoint = {};
    pendingSyncPoint.session = CustomerSession::ofThisWork();
}

void noteStoredRow(std::int64_t id) {
    if (id != 0) pendingSyncPoint.rows.push_back(id);
}

void noteSyncPoint(std::int64_t id) {
    if (!pendingSyncPoint.passed || id > *pendingSyncPoint.passed) pendingSyncPoint.passed = id;
}

// The hold of this thread, while one lives: what its committed rows would have moved the sync point to.
thread_local std::optional<std::int64_t>* heldSyncPoint = nullptr;

// Where the commit of `pending` moves the sync point, if anywhere: to the largest of its ids that moves the
// point and lies below everything still unstored once its rows are stored.
std::optional<std::int64_t> committedSyncPoint(const PendingSyncPoint& pending, UnstoredMessages& unstored) {
    auto storedNow = pending.rows;
    std::sort(storedNow.begin(), storedNow.end());
    const auto bound = unstored.lowestOutside(storedNow);
    const auto syncPoint = CustomUserDefaultChat::sheard().getLastMessageId();
    std::optional<std::int64_t> point;
    auto consider = [&](std::int64_t id) {
        if (movesSyncPoint(id, syncPoint) && (!bound || id < *bound) && (!point || id > *point)) point = id;
    };
    for (const auto id : storedNow) consider(id);
    if (pending.passed) consider(*pending.passed);
    return point;
}

// The end of the outermost transaction: a committed one writes its sync point (or keeps it aside, while
// the point is held), as far as nothing unstored lies below it; a rolled back one moves nothing, and the
// received rows it held count as unstored, so that no later commit moves the point past them, whichever
// of its writes failed (a full disk often shows only at the commit).
void settleSyncPoint(bool committed) {
    auto pending = std::exchange(pendingSyncPoint, {});
    const auto session = pending.session ? pending.session : CustomerSession::ofThisWork();
    // A customer who logged out meanwhile has no sync point any more: the settings are the next one's.
    if (session->hasEnded()) return;
    const auto unstored = unstoredMessages(*session);
    if (!committed) return unstored->add(pending.rows);
    unstored->remove(pending.rows);
    const auto point = committedSyncPoint(pending, *unstored);
    if (!point) return;
    if (heldSyncPoint) {
        if (!*heldSyncPoint || *point > **heldSyncPoint) *heldSyncPoint = point;
        return;
    }
    CustomUserDefaultChat::sheard().setLastMessageId(*point);
}

// Lookups by column name cost a comparison per column; each statement's columns are looked up once.
const auto messageColumns = [] {
    std::array<const char*, messagerow::count> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = messagerow::columns[i].name.data();
    return names;
}();

const char* const fileColumns[] = {"url", "type", "icon", "documentName", "isLocalFile"};
enum FileColumn { fUrl, fType, fIcon, fDocumentName, fIsLocalFile, fileColumnCount };

const char* const unsentColumns[] = {
    "tempChatId", "customerId", "name", "cnic", "contactNo", "emailaddress", "sender", "agentId", "groupId",
    "message", "source", "conversationUId", "isResolved", "isWelcomeMessage", "connectionId", "isFromWidget",
    "ipAddress", "notifyMessage", "channelid", "type", "documentOrignalname", "documentName", "documentType",
    "mobileToken", "timezone", "caption", "topicId", "topicMessage", "timestamp", "voiceDuration"};
enum UnsentColumn {
    uTempChatId, uCustomerId, uName, uCnic, uContactNo, uEmailaddress, uSender, uAgentId, uGroupId, uMessage,
    uSource, uConversationUId, uIsResolved, uIsWelcomeMessage, uConnectionId, uIsFromWidget, uIpAddress,
    uNotifyMessage, uChannelid, uType, uDocumentOrignalname, uDocumentName, uDocumentType, uMobileToken,
    uTimezone, uCaption, uTopicId, uTopicMessage, uTimestamp, uVoiceDuration, unsentColumnCount
};

template <class Names> std::vector<int> columnIndices(const ResultSet& rows, const Names& names) {
    std::vector<int> indices(std::size(names), -1);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = rows.columnIndex(names[i]).value_or(-1);
    return indices;
}

// The row reads of the store: text (NULL is absent), integers (NULL is 0, read in full 64 bits),
// Booleans (NULL and 0 are false).
struct Row {
    const ResultSet& rows;
    const std::vector<int>& at;
    std::optional<std::string> text(int column) const { return rows.string(at[column]); }
    std::int64_t integer(int column) const { return rows.int64(at[column]).value_or(0); }
    bool boolean(int column) const { return rows.int64(at[column]).value_or(0) != 0; }
};

std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// An empty provisional id identifies nothing: rows read back without one come out with the empty text.
bool hasTempId(const std::optional<std::string>& tempChatId) { return tempChatId && !tempChatId->empty(); }

// The 48 values of a message row, in the column order of the insert and of both updates.
std::vector<Value> messageValues(const ConversationsByUUID& c) {
    std::vector<Value> v;
    v.reserve(messagerow::count + 1);
#define ZORVANE_MESSAGE_ROW_VALUE(column, declaredType, field) v.emplace_back(c.field);
    ZORVANE_MESSAGE_ROW(ZORVANE_MESSAGE_ROW_VALUE)
#undef ZORVANE_MESSAGE_ROW_VALUE
    return v;
}

// The nine values of an attachment row, in the column order of the insert and of both updates.
std::vector<Value> fileValues(const FileDataModel& file, std::int64_t fid, std::int64_t customerId,
                              const std::string& conversationId, const std::string& tempChatId) {
    return {Value(fid),       Value(customerId), Value(conversationId), Value(file.url),
            Value(file.type), Value(file.icon),  Value(file.documentName), Value(tempChatId),
            Value(file.isLocalFile)};
}

// The device's own content of a message's file (its base64 text and picture) is never in a server's copy of
// the message (an echo, a bulk reply, a sync item, a history row): a copy without it keeps what is stored. The
// update keeps it in place (see keepingStoredContent) rather than reading it out to bind it again.
void keepStoredState(Database& db, ConversationsByUUID& record) {
    const bool byTempId = record.tempChatId && !record.tempChatId->empty();
    auto rows = db.executeQuery(byTempId ? "SELECT isSeen FROM CUSTOMERCONVERSATIONS WHERE tempChatId = ? LIMIT 1"
                                         : "SELECT isSeen FROM CUSTOMERCONVERSATIONS WHERE cid = ? LIMIT 1",
                                {byTempId ? Value(*record.tempChatId) : Value(record.id)});
    if (!rows || !rows->next()) return;
    // A copy fetched before the agent's receipt came does not take the read state back: read is also
    // delivered, as the receipt stored it.
    if (record.isSeen != true && rows->boolValue(0).value_or(false)) {
        record.isSeen = true;
        record.isUpdateStatus = true;
    }
}

// A message row's update that leaves the stored content of its file where the record brings none: a document's
// row holds megabytes of it, which reading out and binding again would only copy twice more.
std::string keepingStoredContent(std::string sql) {
    for (const std::string column : {"fileLocalUri", "base64Image"}) {
        const std::string plain = column + " = ?";
        if (const auto at = sql.find(plain); at != std::string::npos)
            sql.replace(at, plain.size(), column + " = COALESCE(NULLIF(?, ''), " + column + ")");
    }
    return sql;
}

// The calling thread's connection. A file that does not open as a database is what a statement on it
// would report, so it is printed as the statement's error would be; no store file yet stays silent.
Result<Database*> connect(const std::string& path) {
    auto db = StoreConnection::connect(path);
    if (!db && db.error().kind != ErrorKind::io) Log::print(db.error().description());
    return db;
}

// Runs one write statement on the caller's connection; its error is printed and returned.
Result<void> runUpdate(const std::string& path, std::string_view sql, const std::vector<Value>& values) {
    auto db = connect(path);
    if (!db) return db.error();
    StoreWriteScope scope(**db);
    auto done = (*db)->executeUpdate(sql, values);
    if (!done) {
        Log::print(done.error().description());
        return done;
    }
    return scope.finish();
}

// A count of matching rows: true when positive; prints "Load Data" after the query, or its error.
Result<bool> countIsPositive(const std::string& path, std::string_view sql, const std::vector<Value>& arguments) {
    auto db = connect(path);
    if (!db) return db.error();
    auto rows = (*db)->executeQuery(sql, arguments);
    if (!rows) {
        Log::print(rows.error().description());
        return rows.error();
    }
    bool found = false;
    if (rows->next()) found = rows->int64(0).value_or(0) > 0;
    if (rows->error()) {
        Log::print(rows->error()->description());
        return *rows->error();
    }
    rows->close();
    Log::print("Load Data");
    return found;
}

Result<bool> countIsPositive(const std::string& path, std::string_view sql, const Value& argument) {
    return countIsPositive(path, sql, std::vector<Value>{argument});
}

// The first failure a compound operation met. A failed check counts as finding nothing, as it does for
// the operations that return only a Boolean.
class FirstFailure {
  public:
    template <class T> void keep(const Result<T>& result) {
        if (!result && !error_) error_ = result.error();
    }
    bool found(const Result<bool>& check) {
        keep(check);
        return check && *check;
    }
    Result<void> result() const { return error_ ? Result<void>(*error_) : Result<void>(); }

  private:
    std::optional<Error> error_;
};

Result<std::vector<FileDataModel>> readFiles(Database& db, const ConversationsByUUID& message) {
    std::vector<FileDataModel> files;
    const QueriesChat& q = QueriesChat::string();
    const std::int64_t customerId = message.customerId.value_or(0);
    auto rows = message.id != 0
                    ? db.executeQuery(q.GetConversationFilesData, {Value(customerId), Value(message.id)})
                    : db.executeQuery(q.GetConversationFilesDataByTempId,
                                      {Value(customerId), Value(message.tempChatId.value_or(""))});
    if (!rows) {
        Log::print(rows.error().description());
        return rows.error();
    }
    const std::vector<int> at = columnIndices(*rows, fileColumns);
    const Row row{*rows, at};
    while (rows->next()) {
        files.push_back(FileDataModel{.url = row.text(fUrl),
                                      .type = row.text(fType),
                                      .icon = row.text(fIcon),
                                      .documentName = row.text(fDocumentName),
                                      .isLocalFile = row.boolean(fIsLocalFile)});
    }
    if (rows->error()) {
        Log::print(rows->error()->description());
        return *rows->error();
    }
    return files;
}

enum class ReadKind { all, last, newest };

// Reads into `result`, which keeps the rows completed before a failure.
Result<void> readConversation(const std::string& path, const std::string& conversationId, ReadKind kind,
                              std::vector<ConversationsByUUID>& result) {
    // The one-row read leaves the failed rows of the last full read alone.
    if (kind != ReadKind::newest) conversationByZeroId = std::vector<ConversationsByUUID>{};
    auto connection = connect(path);
    if (!connection) return connection.error();
    Database* db = *connection;

    const QueriesChat& q = QueriesChat::string();
    // The list is sized once: a long conversation grown by doubling would briefly hold it one and a half
    // times over.
    if (kind != ReadKind::newest) {
        if (auto counted = db->executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ?",
                                            {Value(conversationId)});
            counted && counted->next()) {
            result.reserve(static_cast<std::size_t>(counted->int64(0).value_or(0)));
        }
    }
    // The conversation identifier is bound, never pasted into the statement.
    auto rows = kind == ReadKind::all
                    ? db->executeQuery(q.GetAllConversation, {Value(conversationId)})
                : kind == ReadKind::newest
                    // By when it was stored: a local row has no server id to sort by.
                    ? db->executeQuery("SELECT * FROM CUSTOMERCONVERSATIONS WHERE (conversationUid = ?) "
                                       "ORDER BY createdOn DESC, ID DESC LIMIT 1",
                                       {Value(conversationId)})
                    : db->executeQuery("SELECT * FROM CUSTOMERCONVERSATIONS WHERE (conversationUid = ?) ORDER BY cid DESC",
                                       {Value(conversationId)});
    if (!rows) {
        Log::print(rows.error().description());
        return rows.error();
    }
    namespace col = messagerow;
    const std::vector<int> at = columnIndices(*rows, messageColumns);
    const Row row{*rows, at};
    while (rows->next()) {
        ConversationsByUUID m{
            .id = row.integer(col::cid),
            .customerId = row.integer(col::customerId),
            .customerConnectionId = row.text(col::customerConnectionId),
            .customerEmail = row.text(col::customerEmail),
            .toUserId = row.integer(col::toUserId),
            .agentId = row.integer(col::agentId),
            .status = parseInteger(row.text(col::status).value_or("0")),
            .tempChatId = row.text(col::tempChatId).value_or(""),
            .fromUserId = row.integer(col::fromUserId),
            .groupId = row.integer(col::groupId),
            .conversationId = row.integer(col::conversationId),
            .content = row.text(col::content),
            .timestamp = row.text(col::timestamp),
            .sender = row.text(col::sender),
            .receiver = row.text(col::receiver),
            .type = row.text(col::type),
            .source = row.text(col::source),
            .groupName = row.text(col::groupName),
            .forwardedTo = row.integer(col::forwardedTo),
            .tiggerevent = row.integer(col::tiggerevent),
            .customerName = row.text(col::customerName),
            .conversationUid = row.text(col::conversationUid),
            .isAgentReplied = row.boolean(col::isAgentReplied),
            .isResolved = row.boolean(col::isResolved),
            .isFromWidget = row.boolean(col::isFromWidget),
            .isPrivate = row.boolean(col::isPrivate),
            .childConversationCount = row.integer(col::childConversationCount),
            .conversationType = row.text(col::conversationType),
            .pageId = row.text(col::pageId),
            .pageName = row.text(col::pageName),
            .base64Image = row.text(col::base64Image),
            .fileLocalUri = row.text(col::fileLocalUri),
            .isRecordUpdated = row.boolean(col::isRecordUpdated),
            .isNewMessageReceive = row.boolean(col::isNewMessageReceive),
            .isDownloading = row.boolean(col::isDownloading),
            .isSeen = row.boolean(col::isSeen),
            .isUpdateStatus = row.boolean(col::isUpdateStatus),
            .isShowLocalFiles = row.boolean(col::isShowLocalFiles),
            .isNotNewChat = row.boolean(col::isNotNewChat),
            .isWelcomeMessage = row.boolean(col::isWelcomeMessage),
            .caption = row.text(col::caption),
            .isFailed = row.boolean(col::isFailed),
            .voiceDuration = row.text(col::voiceDuration),
            .isFeedback = std::nullopt,
            .files = std::vector<FileDataModel>{},
        };
        if (kind == ReadKind::all) {
            m.rating = row.integer(col::rating);
            m.feedback = row.text(col::feedback);
        } else {
            m.createdOn = rows->date(at[col::createdOn]);
        }
        if (m.type == "file") {
            auto files = readFiles(*db, m);
            if (!files) return files.error();
            m.files = std::move(*files);
        }
        if (kind == ReadKind::last && m.id == 0 && m.isFailed == true) {
            conversationByZeroId->push_back(std::move(m));
        } else {
            result.push_back(std::move(m));
        }
        Log::print("Load Data");
    }
    if (rows->error()) {
        Log::print(rows->error()->description());
        return *rows->error();
    }
    Log::print("Load Data");
    return {};
}

template <class T> T valueOr(Result<T> result, T fallback) { return result ? std::move(*result) : std::move(fallback); }

} // namespace

void DatabaseChat::setPassphraseSetting(std::string passphrase) {
    std::lock_guard lock(passphraseMutex());
    passphraseValue() = std::move(passphrase);
}

std::string DatabaseChat::passphraseSetting() {
    std::lock_guard lock(passphraseMutex());
    return passphraseValue();
}

DatabaseChat::DatabaseChat() : passphrase(passphraseSetting()) {
    // What a retry commits (a received row held when the disk was full) counts for the sync point as any
    // other commit of the store does.
    static std::once_flag retriesAreTheStores;
    std::call_once(retriesAreTheStores, [] {
        StoreConnection::setRetryTransaction([](const std::string& path) {
            DatabaseChat store;
            store.databasePath = path;
            return store.runInTransaction([] {});
        });
    });
}

DatabaseChat::~DatabaseChat() = default;

void DatabaseChat::CreateChatDatabase() { (void)tryCreateChatDatabase(); }

namespace {

// The tables of a new file, made in one commit: all of them or, when a write fails, none, to be made at
// the next opening.
Result<void> makeTables(Database& db) {
    const QueriesChat& q = QueriesChat::string();
    db.setFailuresEndTransactions(true);
    StoreWriteScope scope(db);
    for (const std::string* statement : {&q.ChatModel, &q.ChatFilesModel, &q.UnSendNewChatMessage}) {
        if (db.executeStatements(*statement)) continue;
        Log::print("Error: " + db.lastErrorMessage());
        break;
    }
    return scope.finish();
}

} // namespace

namespace {

std::optional<std::string> storeFilePath() {
    const auto directories = FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory);
    if (directories.empty()) return std::nullopt;
    return (std::filesystem::path(directories.front().path()) / FileManager::storeFileName).string();
}

} // namespace

Result<void> DatabaseChat::tryCreateChatDatabase() {
    const auto path = storeFilePath();
    if (!path) {
        Log::print("Error: no documents directory");
        return Result<void>::failure(ErrorKind::io, "no documents directory");
    }
    // Workers read the path in every store call: it is written only when it changes (another documents
    // folder), never again with the same text while they read it.
    if (databasePath != *path) databasePath = *path;
    Log::print(databasePath);
    // Another's still: neither read nor made here until it is handed over.
    if (StoreConnection::isWithheld(databasePath))
        return Result<void>::failure(
            ErrorKind::io, "The store file is another customer's until it is handed over.", databasePath);

    if (!FileManager::defaultManager().fileExists(databasePath)) {
        // Connections kept open on a file that has since been deleted must not be written to, and a
        // journal left beside it belongs to the old file.
        StoreConnection::invalidateAll();
        // Messages the old file missed, and the tables it was owed, are no business of a new one.
        unstoredMessages(*CustomerSession::ofThisWork())->clear();
        StoreConnection::forgetSetup(databasePath);
        std::error_code ignored;
        std::filesystem::remove(databasePath + "-journal", ignored);
        Database db(databasePath);
        db.setKey(passphrase);
        if (!db.open()) {
            Log::print("Error: " + db.lastErrorMessage());
            return Result<void>::failure(ErrorKind::io, db.lastErrorMessage(), databasePath);
        }
        auto made = makeTables(db);
        if (made) Log::print("Success");
        db.close();
        if (!made) {
            oweSchema();
            return Result<void>::failure(ErrorKind::database, made.error().message, databasePath);
        }
    }
    // The indexes and the tables and columns added since the first release, in one commit with any table a
    // file lacks (its disk was full when it was made): all of them, or none and a failure, and then owed.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return Result<void>::success();
    StoreWriteScope scope(*db);
    makeSchema();
    if (auto made = scope.finish(); !made) {
        oweSchema();
        return Result<void>::failure(ErrorKind::database, made.error().message, databasePath);
    }
    // Made now: no longer owed. What else was owed ran in this commit off the main loop, and is no longer owed
    // either, unless it was owed again meanwhile; on the loop it is left to the retry.
    StoreConnection::forgetSetup(databasePath, schemaSetup);
    return Result<void>::success();
}

void DatabaseChat::withholdFile() {
    if (const auto path = storeFilePath()) StoreConnection::withhold(*path);
}

bool DatabaseChat::isFileWithheld() const {
    const auto path = storeFilePath();
    return path && StoreConnection::isWithheld(*path);
}

void DatabaseChat::releaseFile() {
    const auto path = storeFilePath();
    if (!path || !StoreConnection::isWithheld(*path)) return;
    StoreConnection::release(*path);
    CreateChatDatabase();
    // A file made anew has forgotten what it was owed; what the customer sent meanwhile is owed to it, and
    // the server's copies of it, with their ids, after it.
    oweUnkeptSendsAgain();
    oweUnkeptRowsAgain();
    NotificationCenter::defaultCenter().post(std::string(fileGivenBackNotification));
}

void DatabaseChat::makeSchema() {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    (void)makeTables(*db);
    ensureIndexes();
    ensurePendingFeedbackTable();
    ensureUnsentWorkTables();
    ensureUploadedFilesTable();
    ensureStoreRecordTable();
}

void DatabaseChat::oweSchema() {
    // Without it every write would fail for want of a table or column, room or not, until the screen was
    // opened again: the next transaction makes it first.
    StoreConnection::oweSetup(
        databasePath,
        [path = databasePath](Database&) {
            DatabaseChat schema;
            schema.databasePath = path;
            schema.makeSchema();
        },
        schemaSetup);
}

namespace {

// Added after the first release: files made before it get the table when they are next opened, and keep
// every row they hold.
constexpr std::string_view uploadsInFlightTable =
    "CREATE TABLE IF NOT EXISTS UPLOADSINFLIGHT (ID INTEGER PRIMARY KEY AUTOINCREMENT, tempChatId TEXT UNIQUE, "
    "conversationUid TEXT)";

} // namespace

bool DatabaseChat::hasColumn(Database& db, std::string_view table, std::string_view column) {
    // Asked without a failing statement: inside a store transaction a failure would end it.
    auto found = db.executeQuery("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?",
                                 {Value(table), Value(column)});
    return found && found->next() && found->int64(0).value_or(0) > 0;
}

void DatabaseChat::ensureIndexes() {
    // Every lookup of the store goes by one of these columns; without them each one scans its table and
    // storing a history page costs more the longer the conversation grows. Files made before the indexes
    // existed get them here too; a file without the tables is left as it is.
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    db->executeStatements("CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONS_cid ON CUSTOMERCONVERSATIONS (cid);"
                          "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONS_tempChatId ON CUSTOMERCONVERSATIONS "
                          "(tempChatId);"
                          "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONS_conversationUid ON CUSTOMERCONVERSATIONS "
                          "(conversationUid, createdOn);"
                          "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONFILES_fid ON CUSTOMERCONVERSATIONFILES (fid);"
                          "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONFILES_tempChatId ON "
                          "CUSTOMERCONVERSATIONFILES (tempChatId);"
                          "CREATE INDEX IF NOT EXISTS UNSENDNEWCHATMESSAGE_tempChatId ON UNSENDNEWCHATMESSAGE "
                          "(tempChatId)");
    (void)db->executeStatements(uploadsInFlightTable);
}

void DatabaseChat::saveUploadsInFlight(const std::vector<std::string>& tempChatIds,
                                       const std::string& conversationUid) {
    (void)trySaveUploadsInFlight(tempChatIds, conversationUid);
}

void DatabaseChat::deleteUploadsInFlight(const std::vector<std::string>& tempChatIds) {
    (void)tryDeleteUploadsInFlight(tempChatIds);
}

std::vector<std::string> DatabaseChat::getUploadsInFlight(const std::string& conversationUid) {
    return valueOr(tryGetUploadsInFlight(conversationUid), std::vector<std::string>{});
}

bool DatabaseChat::runInTransaction(const std::function<void()>& work) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) {
        work();
        return false;
    }
    const bool outermost = !db->isInTransaction();
    // What the work holds or notes for its customer, and its commit's sync point, are the session's it began in.
    std::optional<CustomerSession::Working> working;
    if (outermost) {
        beginSyncPoint(true);
        working.emplace(pendingSyncPoint.session);
    }
    StoreWriteScope scope(*db);
    work();
    if (outermost) recordCommittedSyncPoint(*db);
    const bool committed = scope.finish().ok();
    if (outermost) settleSyncPoint(committed);
    return committed;
}

void DatabaseChat::whenWritesEnd(std::function<void(bool kept)> work) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return work(false);
    StoreWriteScope::whenEnded(*db, std::move(work));
}

void DatabaseChat::recordCommittedSyncPoint(Database& db) {
    // A point held back is recorded when it is moved to.
    if (heldSyncPoint || db.transactionFailure() || !db.isInTransaction()) return;
    const auto session = pendingSyncPoint.session ? pendingSyncPoint.session : CustomerSession::ofThisWork();
    if (session->hasEnded()) return;
    if (const auto point = committedSyncPoint(pendingSyncPoint, *unstoredMessages(*session)))
        if (auto recorded = recordSyncPoint(db, *point); !recorded) Log::print(recorded.error().description());
}

void DatabaseChat::passSyncPoint(std::int64_t id) { noteSyncPoint(id); }

DatabaseChat::SyncPointHold::SyncPointHold() : outer_(std::exchange(heldSyncPoint, &point_)) {}

DatabaseChat::SyncPointHold::~SyncPointHold() { heldSyncPoint = outer_; }

void DatabaseChat::moveSyncPoint(std::int64_t id) {
    const auto session = CustomerSession::ofThisWork();
    if (session->hasEnded()) return;
    auto& settings = CustomUserDefaultChat::sheard();
    if (!movesSyncPoint(id, settings.getLastMessageId()) || !unstoredMessages(*session)->allows(id)) return;
    settings.setLastMessageId(id);
    // The store's record follows with the next transaction on the file, or the retry of what it is owed: never
    // a write of its own here, which would wait on the main loop for a worker writing a large row. One that
    // lags behind costs a longer catch-up at most.
    const auto path = storeFilePath();
    if (!path) return;
    StoreConnection::oweSetup(
        *path,
        [session](Database& db) {
            if (session->hasEnded()) return;
            const auto point = CustomUserDefaultChat::sheard().getLastMessageId();
            if (auto recorded = recordSyncPoint(db, point); !recorded)
                Log::print(recorded.error().description());
        },
        syncPointSetup);
}

void DatabaseChat::keepSyncPointBelow(CustomerSession& session, std::int64_t id) {
    session.held<UnstoredMessages>()->add({id});
}

void DatabaseChat::rowKept(CustomerSession& session, std::int64_t id) { session.held<UnstoredMessages>()->remove({id}); }

// --- the operations: each is its typed form, with a failure turned into the empty or false answer ---

void DatabaseChat::saveChatData(std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    (void)trySaveChatData(pageNumber, conversation);
}

void DatabaseChat::saveChatIntoData(bool isUpdateById, std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    (void)trySaveChatIntoData(isUpdateById, pageNumber, conversation);
}

void DatabaseChat::saveChatFilesData(std::int64_t pageNumber, const FileDataModel& conversationFiles, std::int64_t fid,
                                     std::int64_t customerId, const std::string& tempChatId,
                                     const std::string& conversationId) {
    (void)trySaveChatFilesData(pageNumber, conversationFiles, fid, customerId, tempChatId, conversationId);
}

bool DatabaseChat::chechIfMessageExist(std::int64_t id) { return valueOr(tryChechIfMessageExist(id), false); }

bool DatabaseChat::chechIfMessageFilesExist(std::int64_t id) { return valueOr(tryChechIfMessageFilesExist(id), false); }

bool DatabaseChat::chechIfMessageExistWithTempId(const std::string& id) {
    return valueOr(tryChechIfMessageExistWithTempId(id), false);
}

bool DatabaseChat::chechIfMessageFilesExistWithTempId(const std::string& id) {
    return valueOr(tryChechIfMessageFilesExistWithTempId(id), false);
}

// The reads keep the rows completed before a failure, which the typed forms leave out.
std::vector<ConversationsByUUID> DatabaseChat::getAllConversation(const std::string& conversationId) {
    std::vector<ConversationsByUUID> result;
    (void)readConversation(databasePath, conversationId, ReadKind::all, result);
    return result;
}

std::vector<ConversationsByUUID> DatabaseChat::getLastConversationItem(const std::string& conversationId) {
    std::vector<ConversationsByUUID> result;
    (void)readConversation(databasePath, conversationId, ReadKind::last, result);
    return result;
}

std::optional<ConversationsByUUID> DatabaseChat::getNewestConversationItem(const std::string& conversationId) {
    std::vector<ConversationsByUUID> result;
    (void)readConversation(databasePath, conversationId, ReadKind::newest, result);
    if (result.empty()) return std::nullopt;
    return std::move(result.front());
}

void DatabaseChat::updateConversationByTempId(std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    (void)tryUpdateConversationByTempId(pageNumber, conversation);
}

void DatabaseChat::updateChatFilesData(std::int64_t pageNumber, const FileDataModel& conversationFiles, std::int64_t fid,
                                       std::int64_t customerId, const std::string& tempChatId,
                                       const std::string& conversationId) {
    (void)tryUpdateChatFilesData(pageNumber, conversationFiles, fid, customerId, tempChatId, conversationId);
}

void DatabaseChat::updateSpecifConveration(std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    (void)tryUpdateSpecifConveration(pageNumber, conversation);
}

void DatabaseChat::updateConversationById(std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    (void)tryUpdateConversationById(pageNumber, conversation);
}

void DatabaseChat::updateChatFilesDataById(std::int64_t pageNumber, const FileDataModel& conversationFiles,
                                           std::int64_t fid, std::int64_t customerId, const std::string& tempChatId,
                                           const std::string& conversationId) {
    (void)tryUpdateChatFilesDataById(pageNumber, conversationFiles, fid, customerId, tempChatId, conversationId, 0);
}

void DatabaseChat::updateChatFilesDataById(std::int64_t pageNumber, const FileDataModel& conversationFiles,
                                           std::int64_t fid, std::int64_t customerId, const std::string& tempChatId,
                                           const std::string& conversationId, std::size_t entryIndex) {
    (void)tryUpdateChatFilesDataById(pageNumber, conversationFiles, fid, customerId, tempChatId, conversationId,
                                     entryIndex);
}

void DatabaseChat::updateFailedStatus(const std::string& tempChatId, bool isFailed) {
    (void)tryUpdateFailedStatus(tempChatId, isFailed);
}

void DatabaseChat::updateSeenState(std::int64_t id, bool isSeen) { (void)tryUpdateSeenState(id, isSeen); }

void DatabaseChat::SaveNewChatTemprory(std::int64_t pageNumber, const NewChatMessage& conversation) {
    (void)trySaveNewChatTemprory(pageNumber, conversation);
}

void DatabaseChat::saveNewChatIntoTempDB(std::int64_t pageNumber, const NewChatMessage& conversation) {
    (void)trySaveNewChatIntoTempDB(pageNumber, conversation);
}

bool DatabaseChat::chechIfNewMessageExistWithTempId(const std::string& id) {
    return valueOr(tryChechIfNewMessageExistWithTempId(id), false);
}

// No caller reads the Boolean of the two deletes: it is false after every call.
bool DatabaseChat::deleteUnSendNewChatUsingTempId(const std::string& id) {
    (void)tryDeleteUnSendNewChatUsingTempId(id);
    return false;
}

bool DatabaseChat::deleteUnSendNewChats() {
    (void)tryDeleteUnSendNewChats();
    return false;
}

std::vector<NewChatMessage> DatabaseChat::getAllUnSendNewChats() {
    return valueOr(tryGetAllUnSendNewChats(), std::vector<NewChatMessage>{});
}

// --- typed forms ---

Result<void> DatabaseChat::trySaveChatData(std::int64_t, const ConversationsByUUID& conversation) {
    return runUpdate(databasePath, QueriesChat::string().SaveChatData, messageValues(conversation));
}

Result<void> DatabaseChat::trySaveChatFilesData(std::int64_t, const FileDataModel& conversationFiles, std::int64_t fid,
                                                std::int64_t customerId, const std::string& tempChatId,
                                                const std::string& conversationId) {
    return runUpdate(databasePath, QueriesChat::string().SaveChatFilesData,
                     fileValues(conversationFiles, fid, customerId, conversationId, tempChatId));
}

Result<bool> DatabaseChat::tryChechIfMessageExist(std::int64_t id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = ?", Value(id));
}

Result<bool> DatabaseChat::tryChechIfIdlessMessageExists(const ConversationsByUUID& message) {
    return countIsPositive(databasePath,
                           "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = 0 AND "
                           "(tempChatId IS NULL OR tempChatId = '') AND conversationUid IS ? AND content IS ? AND "
                           "timestamp IS ? AND sender IS ? AND type IS ? AND isFromWidget IS ?",
                           {Value(message.conversationUid), Value(message.content), Value(message.timestamp),
                            Value(message.sender), Value(message.type), Value(message.isFromWidget)});
}

Result<bool> DatabaseChat::tryChechIfMessageFilesExist(std::int64_t id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE fid = ?", Value(id));
}

Result<bool> DatabaseChat::tryChechIfMessageExistWithTempId(const std::string& id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE tempChatId = ?",
                           Value(id));
}

Result<bool> DatabaseChat::tryChechIfMessageFilesExistWithTempId(const std::string& id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE tempChatId = ?",
                           Value(id));
}

Result<std::vector<ConversationsByUUID>> DatabaseChat::tryGetAllConversation(const std::string& conversationId) {
    std::vector<ConversationsByUUID> result;
    if (auto read = readConversation(databasePath, conversationId, ReadKind::all, result); !read) return read.error();
    return result;
}

Result<std::vector<ConversationsByUUID>> DatabaseChat::tryGetLastConversationItem(const std::string& conversationId) {
    std::vector<ConversationsByUUID> result;
    if (auto read = readConversation(databasePath, conversationId, ReadKind::last, result); !read) return read.error();
    return result;
}

Result<void> DatabaseChat::tryUpdateConversationByTempId(std::int64_t pageNumber,
                                                         const ConversationsByUUID& conversation) {
    // Without a provisional id the row is the one stored under the server id: matching the empty text
    // would rewrite every row stored without one.
    if (!hasTempId(conversation.tempChatId)) {
        if (conversation.id != 0) return tryUpdateConversationById(pageNumber, conversation);
        return {};
    }
    std::vector<Value> values = messageValues(conversation);
    values.emplace_back(conversation.tempChatId);
    return runUpdate(databasePath, QueriesChat::string().updateChatData, values);
}

Result<void> DatabaseChat::tryUpdateChatFilesData(std::int64_t, const FileDataModel& conversationFiles,
                                                  std::int64_t fid, std::int64_t customerId,
                                                  const std::string& tempChatId, const std::string& conversationId) {
    return tryUpdateChatFilesData(conversationFiles, fid, customerId, tempChatId, conversationId, 0);
}

Result<void> DatabaseChat::tryUpdateChatFilesData(const FileDataModel& conversationFiles, std::int64_t fid,
                                                  std::int64_t customerId, const std::string& tempChatId,
                                                  const std::string& conversationId, std::size_t entryIndex) {
    if (tempChatId.empty()) return {};
    // The provisional id stays: until the server's id arrives it is the only way back to these files.
    std::vector<Value> values = fileValues(conversationFiles, fid, customerId, conversationId, tempChatId);
    values.emplace_back(tempChatId);
    values.emplace_back(static_cast<std::int64_t>(entryIndex));
    return runUpdate(databasePath, QueriesChat::string().updateChatFiles, values);
}

Result<void> DatabaseChat::tryUpdateSpecifConveration(std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    FirstFailure failure;
    if (!failure.found(tryChechIfMessageExist(conversation.id))) return failure.result();
    failure.keep(tryUpdateConversationById(pageNumber, conversation));
    if (conversation.type != "file" || !conversation.files ||
        !failure.found(tryChechIfMessageFilesExist(conversation.id)))
        return failure.result();
    const auto& files = *conversation.files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        failure.keep(tryUpdateChatFilesDataById(pageNumber, files[i], conversation.id,
                                                conversation.customerId.value_or(0),
                                                conversation.tempChatId.value_or(""),
                                                conversation.conversationUid.value_or("0"), i));
    }
    return failure.result();
}

Result<void> DatabaseChat::updateKeepingStoredContent(const ConversationsByUUID& conversation) {
    // Never destroyed: a worker may still be storing an echo while the process exits.
    static const std::string& byTempId = *new std::string(keepingStoredContent(QueriesChat::string().updateChatData));
    static const std::string& byId = *new std::string(keepingStoredContent(QueriesChat::string().updateChatDataById));
    // Without a provisional id the row is the one stored under the server id.
    const bool byTemp = hasTempId(conversation.tempChatId);
    if (!byTemp && conversation.id == 0) return {};
    std::vector<Value> values = messageValues(conversation);
    values.emplace_back(byTemp ? Value(*conversation.tempChatId) : Value(conversation.id));
    return runUpdate(databasePath, byTemp ? byTempId : byId, values);
}

Result<void> DatabaseChat::tryUpdateConversationById(std::int64_t, const ConversationsByUUID& conversation) {
    std::vector<Value> values = messageValues(conversation);
    values.emplace_back(conversation.id);
    return runUpdate(databasePath, QueriesChat::string().updateChatDataById, values);
}

Result<void> DatabaseChat::tryUpdateChatFilesDataById(std::int64_t, const FileDataModel& conversationFiles,
                                                      std::int64_t fid, std::int64_t customerId, const std::string&,
                                                      const std::string& conversationId, std::size_t entryIndex) {
    std::vector<Value> values = fileValues(conversationFiles, fid, customerId, conversationId, "");
    values.emplace_back(fid);
    values.emplace_back(static_cast<std::int64_t>(entryIndex));
    return runUpdate(databasePath, QueriesChat::string().updateChatFilesById, values);
}

Result<void> DatabaseChat::tryUpdateFailedStatus(const std::string& tempChatId, bool isFailed) {
    if (tempChatId.empty()) return {};
    // A row that holds its file's content is written again whole by any change of it: a row already in that
    // state is left as it is.
    return runUpdate(databasePath,
                     "UPDATE CUSTOMERCONVERSATIONS SET isFailed = ? WHERE (tempChatId = ?) AND isFailed IS NOT ?",
                     {Value(isFailed), Value(tempChatId), Value(isFailed)});
}

Result<void> DatabaseChat::tryUpdateSeenState(std::int64_t id, bool isSeen) {
    if (id == 0) return {};
    seeUnkeptRow(id, isSeen);
    // Seen is also delivered: the row's delivery image reads "read" from here on. A row in that state already is
    // left as it is: one that holds its file's content is read and written again whole by any change of it.
    return runUpdate(databasePath,
                     "UPDATE CUSTOMERCONVERSATIONS SET isSeen = ?1, isUpdateStatus = CASE WHEN ?1 THEN 1 ELSE "
                     "isUpdateStatus END WHERE (cid = ?2) AND (isSeen IS NOT ?1 OR (?1 AND isUpdateStatus IS NOT 1))",
                     {Value(isSeen), Value(id)});
}

Result<void> DatabaseChat::trySaveChatIntoData(bool isUpdateById, std::int64_t pageNumber,
                                               const ConversationsByUUID& conversation) {
    ConversationsByUUID record = conversation;
    record.createdOn = UtilsClassChat::sheard().convertTimeStampToDate(conversation.timestamp.value_or(""));

    // No store file, or one that cannot be opened: nothing is written and nothing is printed. A file that
    // is no database goes on, and each statement below reports it.
    auto db = StoreConnection::connect(databasePath);
    if (!db && db.error().kind == ErrorKind::io) return db.error();
    // The checks and the writes they decide run as one transaction: another thread storing the same
    // message in between cannot make it a second row.
    const bool outermost = !db || !(**db).isInTransaction();
    if (outermost) beginSyncPoint(false);
    std::optional<StoreWriteScope> scope;
    if (db) scope.emplace(**db);

    // Welcome rows are the organisation's, whatever the server's copy of one says.
    if (record.isWelcomeMessage == true || record.type == "welcomeMessage") record.isFromWidget = false;
    if (db) takeOwnResolutionRow(**db, record);

    FirstFailure failure;
    const std::string T = hasTempId(record.tempChatId) ? *record.tempChatId : "0";
    const std::int64_t I = record.id;
    enum class Path { update, insertById, insertByTempId, none } path;
    if (failure.found(tryChechIfMessageExistWithTempId(T))) {
        path = Path::update;
    } else if (!failure.found(tryChechIfMessageExist(I))) {
        path = Path::insertById;
    } else if (isUpdateById && I == 0 && !hasTempId(record.tempChatId)) {
        // A received message without a server id matches no row by key (the rows of id 0 are this device's
        // own): it is kept as a row of its own unless the very same message is stored already (delivered
        // again), never shown and then lost.
        path = failure.found(tryChechIfIdlessMessageExists(record)) ? Path::none : Path::insertByTempId;
    } else if (isUpdateById) {
        path = Path::update;
    } else {
        path = failure.found(tryChechIfMessageExistWithTempId(T)) ? Path::none : Path::insertByTempId;
    }
    if (path == Path::none) return failure.result();

    const bool isFile = record.type == "file" && record.files.has_value();
    const std::int64_t customerId = record.customerId.value_or(0);
    const std::string tempChatId = record.tempChatId.value_or("");
    const std::string conversationUid = record.conversationUid.value_or("0");
    auto eachFile = [&](auto&& write) {
        for (std::size_t i = 0; i < record.files->size(); ++i) failure.keep(write((*record.files)[i], i));
    };

    switch (path) {
    case Path::update:
        if (db) keepStoredState(**db, record);
        failure.keep(updateKeepingStoredContent(record));
        if (isFile && failure.found(tryChechIfMessageFilesExistWithTempId(T))) {
            eachFile([&](const FileDataModel& f, std::size_t at) {
                return tryUpdateChatFilesData(f, I, customerId, tempChatId, conversationUid, at);
            });
        }
        break;
    case Path::insertById:
    case Path::insertByTempId:
        failure.keep(trySaveChatData(pageNumber, record));
        if (isFile && !failure.found(path == Path::insertById ? tryChechIfMessageFilesExist(I)
                                                              : tryChechIfMessageFilesExistWithTempId(T))) {
            eachFile([&](const FileDataModel& f, std::size_t) {
                return trySaveChatFilesData(pageNumber, f, I, customerId, tempChatId, conversationUid);
            });
        }
        break;
    case Path::none: break;
    }
    // A later resolution's record supersedes a rating still pending for an earlier one, in the same commit.
    // Within a reply's transaction the pairing that ends it does so, once the rating's own record is known
    // too, which may come after a later one (a page lists the newest first).
    if (db && outermost && failure.result().ok() && I != 0 && record.type == "system" && record.isResolved == true)
        dropSupersededFeedback(**db, conversationUid);
    // The stored id is where resynchronisation starts after a reconnect, written once the row is committed
    // (by the enclosing transaction's end when there is one); a transaction that does not commit leaves it
    // unstored.
    noteStoredRow(I);
    if (scope && outermost) recordCommittedSyncPoint(**db);
    if (scope) failure.keep(scope->finish());
    if (outermost) settleSyncPoint(failure.result().ok());
    return failure.result();
}

Result<void> DatabaseChat::trySaveNewChatTemprory(std::int64_t pageNumber, const NewChatMessage& conversation) {
    auto db = StoreConnection::connect(databasePath);
    if (!db && db.error().kind == ErrorKind::io) return db.error();
    std::optional<StoreWriteScope> scope;
    if (db) scope.emplace(**db);
    FirstFailure failure;
    // A check that fails counts as finding no entry and lets the insert go ahead.
    if (!failure.found(tryChechIfNewMessageExistWithTempId(conversation.tempChatId.value_or("0")))) {
        failure.keep(trySaveNewChatIntoTempDB(pageNumber, conversation));
    }
    if (scope) failure.keep(scope->finish());
    return failure.result();
}

Result<void> DatabaseChat::trySaveNewChatIntoTempDB(std::int64_t, const NewChatMessage& m) {
    return runUpdate(databasePath, QueriesChat::string().SaveUnSendNewChatMessage,
                     {Value(m.tempChatId),
                      Value(m.customerId),
                      Value(m.name),
                      Value(m.cnic),
                      Value(m.contactNo),
                      Value(m.emailaddress),
                      Value(m.sender),
                      Value(m.agentId),
                      Value(m.groupId),
                      Value(m.message),
                      Value(m.source),
                      Value(m.conversationUId),
                      Value(m.isResolved),
                      Value(m.isWelcomeMessage),
                      Value(m.connectionId),
                      Value(m.isFromWidget),
                      Value(m.ipAddress),
                      Value(m.notifyMessage),
                      Value(m.channelid),
                      Value(m.type),
                      Value(m.documentOrignalname),
                      Value(m.documentName),
                      Value(m.documentType),
                      Value(m.mobileToken),
                      Value(m.timezone),
                      Value(m.timestamp),
                      Value(m.topicId),
                      Value(m.topicMessage),
                      Value(m.caption),
                      Value(false),
                      Value(std::int64_t{0}),
                      Value(""),
                      Value(m.voiceDuration)});
}

Result<bool> DatabaseChat::tryChechIfNewMessageExistWithTempId(const std::string& id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE WHERE tempChatId = ?", Value(id));
}

namespace {

// A queue delete: "Load Data" after it, or its error.
Result<void> deleteQueued(const std::string& path, std::string_view sql, const std::vector<Value>& values) {
    auto db = connect(path);
    if (!db) return db.error();
    StoreWriteScope scope(**db);
    auto done = (*db)->executeUpdate(sql, values);
    Log::print(done ? std::string("Load Data") : done.error().description());
    if (!done) return done;
    return scope.finish();
}

} // namespace

Result<void> DatabaseChat::tryDeleteUnSendNewChatUsingTempId(const std::string& id) {
    return deleteQueued(databasePath, "DELETE FROM UNSENDNEWCHATMESSAGE WHERE tempChatId = ?", {Value(id)});
}

Result<void> DatabaseChat::tryDeleteUnSendNewChats() {
    return deleteQueued(databasePath, "DELETE FROM UNSENDNEWCHATMESSAGE", {});
}

Result<std::vector<NewChatMessage>> DatabaseChat::tryGetAllUnSendNewChats() {
    std::vector<NewChatMessage> result;
    auto db = connect(databasePath);
    if (!db) return db.error();
    auto rows = (*db)->executeQuery(QueriesChat::string().GetAllUnSendNewChats);
    if (!rows) {
        Log::print(rows.error().description());
        return rows.error();
    }
    const std::vector<int> at = columnIndices(*rows, unsentColumns);
    const Row row{*rows, at};
    while (rows->next()) {
        result.push_back(NewChatMessage{
            .tempChatId = row.text(uTempChatId),
            .customerId = row.integer(uCustomerId),
            .name = row.text(uName),
            .cnic = row.text(uCnic),
            .contactNo = row.text(uContactNo),
            .emailaddress = row.text(uEmailaddress),
            .sender = row.text(uSender),
            .agentId = row.integer(uAgentId),
            .groupId = row.integer(uGroupId),
            .message = row.text(uMessage),
            .source = row.text(uSource),
            .conversationUId = row.text(uConversationUId),
            .isResolved = row.boolean(uIsResolved),
            .isWelcomeMessage = row.boolean(uIsWelcomeMessage),
            .connectionId = row.text(uConnectionId),
            .isFromWidget = row.boolean(uIsFromWidget),
            .ipAddress = row.text(uIpAddress),
            .notifyMessage = row.text(uNotifyMessage),
            .channelid = row.text(uChannelid),
            .type = row.text(uType),
            .documentOrignalname = row.text(uDocumentOrignalname),
            .documentName = row.text(uDocumentName),
            .documentType = row.text(uDocumentType),
            .mobileToken = row.text(uMobileToken),
            .timezone = row.text(uTimezone),
            .caption = row.text(uCaption),
            .topicId = parseInteger(row.text(uTopicId).value_or("0")),
            .topicMessage = row.text(uTopicMessage),
            .timestamp = row.text(uTimestamp),
            .voiceDuration = row.text(uVoiceDuration).value_or(""),
        });
        Log::print("Load Data");
    }
    if (rows->error()) {
        Log::print(rows->error()->description());
        return *rows->error();
    }
    Log::print("Load Data");
    return result;
}

Result<void> DatabaseChat::trySaveUploadsInFlight(const std::vector<std::string>& tempChatIds,
                                                  const std::string& conversationUid) {
    auto db = connect(databasePath);
    if (!db) return db.error();
    StoreWriteScope scope(**db);
    for (const auto& id : tempChatIds) {
        if (id.empty()) continue;
        auto done = (*db)->executeUpdate(
            "INSERT OR REPLACE INTO UPLOADSINFLIGHT (tempChatId, conversationUid) VALUES (?, ?)",
            {Value(id), Value(conversationUid)});
        if (!done) {
            Log::print(done.error().description());
            return done;
        }
    }
    return scope.finish();
}

Result<void> DatabaseChat::tryDeleteUploadsInFlight(const std::vector<std::string>& tempChatIds) {
    auto db = connect(databasePath);
    if (!db) return db.error();
    StoreWriteScope scope(**db);
    for (const auto& id : tempChatIds) {
        auto done = (*db)->executeUpdate("DELETE FROM UPLOADSINFLIGHT WHERE tempChatId = ?", {Value(id)});
        if (!done) {
            Log::print(done.error().description());
            return done;
        }
    }
    return scope.finish();
}

Result<std::vector<std::string>> DatabaseChat::tryGetUploadsInFlight(const std::string& conversationUid) {
    auto db = connect(databasePath);
    if (!db) return db.error();
    auto rows = (*db)->executeQuery("SELECT tempChatId FROM UPLOADSINFLIGHT WHERE conversationUid = ? ORDER BY ID",
                                    {Value(conversationUid)});
    if (!rows) {
        Log::print(rows.error().description());
        return rows.error();
    }
    std::vector<std::string> ids;
    while (rows->next()) ids.push_back(rows->string(0).value_or(""));
    if (rows->error()) {
        Log::print(rows->error()->description());
        return *rows->error();
    }
    return ids;
}

Result<bool> DatabaseChat::tryNamesProvisionalId(const std::string& tempChatId) {
    return countIsPositive(databasePath,
                           "SELECT (SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE tempChatId = ?1) + "
                           "(SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE tempChatId = ?1) + "
                           "(SELECT COUNT(*) FROM UPLOADSINFLIGHT WHERE tempChatId = ?1)",
                           Value(tempChatId));
}

Result<bool> DatabaseChat::tryNamesFile(const std::string& fileName) {
    // Found anywhere in a text rather than matched whole: a file is kept whenever it might be named.
    return countIsPositive(databasePath,
                           "SELECT (SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE instr(content, ?1) > 0) + "
                           "(SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE instr(url, ?1) > 0 OR "
                           "instr(documentName, ?1) > 0) + "
                           "(SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE WHERE instr(message, ?1) > 0 OR "
                           "instr(documentOrignalname, ?1) > 0 OR instr(documentName, ?1) > 0) + "
                           "(SELECT COUNT(*) FROM UPLOADEDFILES WHERE instr(documentName, ?1) > 0 OR "
                           "instr(documentOrignalName, ?1) > 0)",
                           Value(fileName));
}

} // namespace zorvane
