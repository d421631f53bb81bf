#include "store/DatabaseChat.h"

#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "store/ConversationByZeroId.h"
#include "store/QueriesChat.h"
#include "store/StoreConnection.h"

#include <charconv>
#include <filesystem>
#include <mutex>

namespace zorvane {

namespace {

constexpr const char* defaultPassphrase = "Pombrel7";

std::mutex& passphraseMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& passphraseValue() {
    static std::string value = defaultPassphrase;
    return value;
}

// Lookups by column name cost a comparison per column; each statement's columns are looked up once.
const char* const messageColumns[] = {
    "cid", "customerId", "customerConnectionId", "customerEmail", "toUserId", "agentId", "status", "tempChatId",
    "fromUserId", "groupId", "conversationId", "content", "timestamp", "sender", "receiver", "type", "source",
    "groupName", "forwardedTo", "tiggerevent", "customerName", "conversationUid", "isAgentReplied", "isResolved",
    "isFromWidget", "isPrivate", "childConversationCount", "conversationType", "pageId", "pageName", "base64Image",
    "fileLocalUri", "isRecordUpdated", "isNewMessageReceive", "isDownloading", "isSeen", "isUpdateStatus",
    "isShowLocalFiles", "isNotNewChat", "isWelcomeMessage", "caption", "isFailed", "rating", "feedback",
    "voiceDuration", "createdOn"};
enum MessageColumn {
    cCid, cCustomerId, cCustomerConnectionId, cCustomerEmail, cToUserId, cAgentId, cStatus, cTempChatId,
    cFromUserId, cGroupId, cConversationId, cContent, cTimestamp, cSender, cReceiver, cType, cSource, cGroupName,
    cForwardedTo, cTiggerevent, cCustomerName, cConversationUid, cIsAgentReplied, cIsResolved, cIsFromWidget,
    cIsPrivate, cChildConversationCount, cConversationType, cPageId, cPageName, cBase64Image, cFileLocalUri,
    cIsRecordUpdated, cIsNewMessageReceive, cIsDownloading, cIsSeen, cIsUpdateStatus, cIsShowLocalFiles,
    cIsNotNewChat, cIsWelcomeMessage, cCaption, cIsFailed, cRating, cFeedback, cVoiceDuration, cCreatedOn,
    messageColumnCount
};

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

template <std::size_t N> std::vector<int> columnIndices(const ResultSet& rows, const char* const (&names)[N]) {
    std::vector<int> indices(N, -1);
    for (std::size_t i = 0; i < N; ++i) indices[i] = rows.columnIndex(names[i]).value_or(-1);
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
    v.reserve(49);
    v.emplace_back(c.id);
    v.emplace_back(c.customerId);
    v.emplace_back(c.customerConnectionId);
    v.emplace_back(c.customerEmail);
    v.emplace_back(c.toUserId);
    v.emplace_back(c.agentId);
    v.emplace_back(c.status);
    v.emplace_back(c.tempChatId);
    v.emplace_back(c.fromUserId);
    v.emplace_back(c.groupId);
    v.emplace_back(c.conversationId);
    v.emplace_back(c.content);
    v.emplace_back(c.timestamp);
    v.emplace_back(c.sender);
    v.emplace_back(c.receiver);
    v.emplace_back(c.type);
    v.emplace_back(c.source);
    v.emplace_back(c.groupName);
    v.emplace_back(c.forwardedTo);
    v.emplace_back(c.tiggerevent);
    v.emplace_back(c.customerName);
    v.emplace_back(c.conversationUid);
    v.emplace_back(c.isAgentReplied);
    v.emplace_back(c.isResolved);
    v.emplace_back(c.isFromWidget);
    v.emplace_back(c.isPrivate);
    v.emplace_back(c.childConversationCount);
    v.emplace_back(c.conversationType);
    v.emplace_back(c.pageId);
    v.emplace_back(c.pageName);
    v.emplace_back(c.base64Image);
    v.emplace_back(c.fileLocalUri);
    v.emplace_back(c.isRecordUpdated);
    v.emplace_back(c.isNewMessageReceive);
    v.emplace_back(c.isDownloading);
    v.emplace_back(c.isSeen);
    v.emplace_back(c.isUpdateStatus);
    v.emplace_back(c.isShowLocalFiles);
    v.emplace_back(c.isNotNewChat);
    v.emplace_back(c.isWelcomeMessage);
    v.emplace_back(c.caption);
    v.emplace_back(c.isFailed);
    v.emplace_back(c.isReceived);
    v.emplace_back(c.rating);
    v.emplace_back(c.feedback);
    v.emplace_back(c.isFeedback);
    v.emplace_back(c.voiceDuration);
    v.emplace_back(c.createdOn);
    return v;
}

// The nine values of an attachment row, in the column order of the insert and of both updates.
std::vector<Value> fileValues(const FileDataModel& file, std::int64_t fid, std::int64_t customerId,
                              const std::string& conversationId, const std::string& tempChatId) {
    return {Value(fid),       Value(customerId), Value(conversationId), Value(file.url),
            Value(file.type), Value(file.icon),  Value(file.documentName), Value(tempChatId),
            Value(file.isLocalFile)};
}

// The end of a read: its stepping error, or the closing "Load Data".
void endOfRows(const ResultSet& rows) {
    Log::print(rows.error() ? rows.error()->description() : std::string("Load Data"));
}

// Runs one write statement on the caller's connection; errors are printed and absorbed.
void runUpdate(const std::string& path, std::string_view sql, const std::vector<Value>& values) {
    Database* db = StoreConnection::acquire(path);
    if (!db) return;
    StoreWriteScope scope(*db);
    auto done = db->executeUpdate(sql, values);
    if (!done) Log::print(done.error().description());
}

// A count of matching rows: true when positive; prints "Load Data" after the query, or its error.
bool countIsPositive(const std::string& path, std::string_view sql, const Value& argument) {
    Database* db = StoreConnection::acquire(path);
    if (!db) return false;
    auto rows = db->executeQuery(sql, {argument});
    if (!rows) {
        Log::print(rows.error().description());
        return false;
    }
    bool found = false;
    if (rows->next()) found = rows->int64(0).value_or(0) > 0;
    if (rows->error()) {
        Log::print(rows->error()->description());
        return false;
    }
    rows->close();
    Log::print("Load Data");
    return found;
}

std::vector<FileDataModel> readFiles(Database& db, const ConversationsByUUID& message, bool& failed) {
    std::vector<FileDataModel> files;
    const QueriesChat& q = QueriesChat::string();
    const std::int64_t customerId = message.customerId.value_or(0);
    auto rows = message.id != 0
                    ? db.executeQuery(q.GetConversationFilesData, {Value(customerId), Value(message.id)})
                    : db.executeQuery(q.GetConversationFilesDataByTempId,
                                      {Value(customerId), Value(message.tempChatId.value_or(""))});
    if (!rows) {
        Log::print(rows.error().description());
        failed = true;
        return files;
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
        failed = true;
    }
    return files;
}

enum class ReadKind { all, last };

std::vector<ConversationsByUUID> readConversation(const std::string& path, const std::string& conversationId,
                                                  ReadKind kind) {
    std::vector<ConversationsByUUID> result;
    conversationByZeroId = std::vector<ConversationsByUUID>{};
    Database* db = StoreConnection::acquire(path);
    if (!db) return result;

    const QueriesChat& q = QueriesChat::string();
    // The list is sized once: a long conversation grown by doubling would briefly hold it one and a half
    // times over.
    if (auto counted = db->executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ?",
                                        {Value(conversationId)});
        counted && counted->next()) {
        result.reserve(static_cast<std::size_t>(counted->int64(0).value_or(0)));
    }
    // The conversation identifier is bound, never pasted into the statement.
    auto rows = kind == ReadKind::all
                    ? db->executeQuery(q.GetAllConversation, {Value(conversationId)})
                    : db->executeQuery("SELECT * FROM CUSTOMERCONVERSATIONS WHERE (conversationUid = ?) ORDER BY cid DESC",
                                       {Value(conversationId)});
    if (!rows) {
        Log::print(rows.error().description());
        return result;
    }
    const std::vector<int> at = columnIndices(*rows, messageColumns);
    const Row row{*rows, at};
    while (rows->next()) {
        ConversationsByUUID m{
            .id = row.integer(cCid),
            .customerId = row.integer(cCustomerId),
            .customerConnectionId = row.text(cCustomerConnectionId),
            .customerEmail = row.text(cCustomerEmail),
            .toUserId = row.integer(cToUserId),
            .agentId = row.integer(cAgentId),
            .status = parseInteger(row.text(cStatus).value_or("0")),
            .tempChatId = row.text(cTempChatId).value_or(""),
            .fromUserId = row.integer(cFromUserId),
            .groupId = row.integer(cGroupId),
            .conversationId = row.integer(cConversationId),
            .content = row.text(cContent),
            .timestamp = row.text(cTimestamp),
            .sender = row.text(cSender),
            .receiver = row.text(cReceiver),
            .type = row.text(cType),
            .source = row.text(cSource),
            .groupName = row.text(cGroupName),
            .forwardedTo = row.integer(cForwardedTo),
            .tiggerevent = row.integer(cTiggerevent),
            .customerName = row.text(cCustomerName),
            .conversationUid = row.text(cConversationUid),
            .isAgentReplied = row.boolean(cIsAgentReplied),
            .isResolved = row.boolean(cIsResolved),
            .isFromWidget = row.boolean(cIsFromWidget),
            .isPrivate = row.boolean(cIsPrivate),
            .childConversationCount = row.integer(cChildConversationCount),
            .conversationType = row.text(cConversationType),
            .pageId = row.text(cPageId),
            .pageName = row.text(cPageName),
            .base64Image = row.text(cBase64Image),
            .fileLocalUri = row.text(cFileLocalUri),
            .isRecordUpdated = row.boolean(cIsRecordUpdated),
            .isNewMessageReceive = row.boolean(cIsNewMessageReceive),
            .isDownloading = row.boolean(cIsDownloading),
            .isSeen = row.boolean(cIsSeen),
            .isUpdateStatus = row.boolean(cIsUpdateStatus),
            .isShowLocalFiles = row.boolean(cIsShowLocalFiles),
            .isNotNewChat = row.boolean(cIsNotNewChat),
            .isWelcomeMessage = row.boolean(cIsWelcomeMessage),
            .caption = row.text(cCaption),
            .isFailed = row.boolean(cIsFailed),
            .voiceDuration = row.text(cVoiceDuration),
            .isFeedback = std::nullopt,
            .files = std::vector<FileDataModel>{},
        };
        if (kind == ReadKind::all) {
            m.rating = row.integer(cRating);
            m.feedback = row.text(cFeedback);
        } else {
            m.createdOn = rows->date(at[cCreatedOn]);
        }
        if (m.type == "file") {
            bool failed = false;
            m.files = readFiles(*db, m, failed);
            if (failed) return result;
        }
        if (kind == ReadKind::last && m.id == 0 && m.isFailed == true) {
            conversationByZeroId->push_back(std::move(m));
        } else {
            result.push_back(std::move(m));
        }
        Log::print("Load Data");
    }
    endOfRows(*rows);
    return result;
}

} // namespace

void DatabaseChat::setPassphraseSetting(std::string passphrase) {
    std::lock_guard lock(passphraseMutex());
    passphraseValue() = std::move(passphrase);
}

std::string DatabaseChat::passphraseSetting() {
    std::lock_guard lock(passphraseMutex());
    return passphraseValue();
}

DatabaseChat::DatabaseChat() : passphrase(passphraseSetting()) {}

DatabaseChat::~DatabaseChat() = default;

void DatabaseChat::CreateChatDatabase() {
    auto directories = FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory);
    if (directories.empty()) {
        Log::print("Error: no documents directory");
        return;
    }
    databasePath = (std::filesystem::path(directories.front().path()) / FileManager::storeFileName).string();
    Log::print(databasePath);

    const QueriesChat& q = QueriesChat::string();
    if (!FileManager::defaultManager().fileExists(databasePath)) {
        // Connections kept open on a file that has since been deleted must not be written to, and a
        // journal left beside it belongs to the old file.
        StoreConnection::invalidateAll();
        std::error_code ignored;
        std::filesystem::remove(databasePath + "-journal", ignored);
        Database db(databasePath);
        db.setKey(passphrase);
        if (!db.open()) {
            Log::print("Error: " + db.lastErrorMessage());
            return;
        }
        for (const std::string* statement : {&q.ChatModel, &q.ChatFilesModel, &q.UnSendNewChatMessage}) {
            if (!db.executeStatements(*statement)) Log::print("Error: " + db.lastErrorMessage());
        }
        Log::print("Success");
        db.close();
    }
    ensureIndexes();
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
}

void DatabaseChat::runInTransaction(const std::function<void()>& work) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) {
        work();
        return;
    }
    StoreWriteScope scope(*db);
    work();
}

void DatabaseChat::saveChatData(std::int64_t, const ConversationsByUUID& conversation) {
    runUpdate(databasePath, QueriesChat::string().SaveChatData, messageValues(conversation));
}

void DatabaseChat::saveChatFilesData(std::int64_t, const FileDataModel& conversationFiles, std::int64_t fid,
                                     std::int64_t customerId, const std::string& tempChatId,
                                     const std::string& conversationId) {
    runUpdate(databasePath, QueriesChat::string().SaveChatFilesData,
              fileValues(conversationFiles, fid, customerId, conversationId, tempChatId));
}

bool DatabaseChat::chechIfMessageExist(std::int64_t id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = ?", Value(id));
}

bool DatabaseChat::chechIfMessageFilesExist(std::int64_t id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE fid = ?", Value(id));
}

bool DatabaseChat::chechIfMessageExistWithTempId(const std::string& id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE tempChatId = ?",
                           Value(id));
}

bool DatabaseChat::chechIfMessageFilesExistWithTempId(const std::string& id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE tempChatId = ?",
                           Value(id));
}

std::vector<ConversationsByUUID> DatabaseChat::getAllConversation(const std::string& conversationId) {
    return readConversation(databasePath, conversationId, ReadKind::all);
}

std::vector<ConversationsByUUID> DatabaseChat::getLastConversationItem(const std::string& conversationId) {
    return readConversation(databasePath, conversationId, ReadKind::last);
}

void DatabaseChat::updateConversationByTempId(std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    // Without a provisional id the row is the one stored under the server id: matching the empty text
    // would rewrite every row stored without one.
    if (!hasTempId(conversation.tempChatId)) {
        if (conversation.id != 0) updateConversationById(pageNumber, conversation);
        return;
    }
    std::vector<Value> values = messageValues(conversation);
    values.emplace_back(conversation.tempChatId);
    runUpdate(databasePath, QueriesChat::string().updateChatData, values);
}

void DatabaseChat::updateChatFilesData(std::int64_t, const FileDataModel& conversationFiles, std::int64_t fid,
                                       std::int64_t customerId, const std::string& tempChatId,
                                       const std::string& conversationId) {
    if (tempChatId.empty()) return;
    std::vector<Value> values = fileValues(conversationFiles, fid, customerId, conversationId, "");
    values.emplace_back(tempChatId);
    runUpdate(databasePath, QueriesChat::string().updateChatFiles, values);
}

void DatabaseChat::updateSpecifConveration(std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    if (!chechIfMessageExist(conversation.id)) return;
    updateConversationById(pageNumber, conversation);
    if (conversation.type != "file" || !chechIfMessageFilesExist(conversation.id) || !conversation.files) return;
    const auto& files = *conversation.files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        updateChatFilesDataById(pageNumber, files[i], conversation.id, conversation.customerId.value_or(0),
                                conversation.tempChatId.value_or(""), conversation.conversationUid.value_or("0"),
                                i);
    }
}

void DatabaseChat::updateConversationById(std::int64_t, const ConversationsByUUID& conversation) {
    std::vector<Value> values = messageValues(conversation);
    values.emplace_back(conversation.id);
    runUpdate(databasePath, QueriesChat::string().updateChatDataById, values);
}

void DatabaseChat::updateChatFilesDataById(std::int64_t pageNumber, const FileDataModel& conversationFiles,
                                           std::int64_t fid, std::int64_t customerId, const std::string& tempChatId,
                                           const std::string& conversationId) {
    updateChatFilesDataById(pageNumber, conversationFiles, fid, customerId, tempChatId, conversationId, 0);
}

void DatabaseChat::updateChatFilesDataById(std::int64_t, const FileDataModel& conversationFiles, std::int64_t fid,
                                           std::int64_t customerId, const std::string&,
                                           const std::string& conversationId, std::size_t entryIndex) {
    std::vector<Value> values = fileValues(conversationFiles, fid, customerId, conversationId, "");
    values.emplace_back(fid);
    values.emplace_back(static_cast<std::int64_t>(entryIndex));
    runUpdate(databasePath, QueriesChat::string().updateChatFilesById, values);
}

void DatabaseChat::updateFailedStatus(const std::string& tempChatId, bool isFailed) {
    if (tempChatId.empty()) return;
    runUpdate(databasePath, "UPDATE CUSTOMERCONVERSATIONS SET isFailed = ? WHERE (tempChatId = ?)",
              {Value(isFailed), Value(tempChatId)});
}

void DatabaseChat::saveChatIntoData(bool isUpdateById, std::int64_t pageNumber, const ConversationsByUUID& conversation) {
    ConversationsByUUID record = conversation;
    record.createdOn = UtilsClassChat::sheard().convertTimeStampToDate(conversation.timestamp.value_or(""));

    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    // The checks and the writes they decide run as one transaction: another thread storing the same
    // message in between cannot make it a second row.
    StoreWriteScope scope(*db);

    const std::string T = hasTempId(record.tempChatId) ? *record.tempChatId : "0";
    const std::int64_t I = record.id;
    enum class Path { update, insertById, insertByTempId, none } path;
    if (chechIfMessageExistWithTempId(T)) {
        path = Path::update;
    } else if (!chechIfMessageExist(I)) {
        path = Path::insertById;
    } else if (isUpdateById) {
        path = Path::update;
    } else {
        path = chechIfMessageExistWithTempId(T) ? Path::none : Path::insertByTempId;
    }
    if (path == Path::none) return;

    // The stored id is where resynchronisation starts after a reconnect: it only ever moves forward.
    if (I != 0 && I > CustomUserDefaultChat::sheard().getLastMessageId()) {
        CustomUserDefaultChat::sheard().setLastMessageId(I);
    }

    const bool isFile = record.type == "file" && record.files.has_value();
    const std::int64_t customerId = record.customerId.value_or(0);
    const std::string tempChatId = record.tempChatId.value_or("");
    const std::string conversationUid = record.conversationUid.value_or("0");
    auto eachFile = [&](auto&& write) {
        for (const FileDataModel& file : *record.files) write(file);
    };

    switch (path) {
    case Path::update:
        updateConversationByTempId(pageNumber, record);
        if (isFile && chechIfMessageFilesExistWithTempId(T)) {
            eachFile([&](const FileDataModel& f) {
                updateChatFilesData(pageNumber, f, I, customerId, tempChatId, conversationUid);
            });
        }
        break;
    case Path::insertById:
    case Path::insertByTempId:
        saveChatData(pageNumber, record);
        if (isFile && !(path == Path::insertById ? chechIfMessageFilesExist(I) : chechIfMessageFilesExistWithTempId(T))) {
            eachFile([&](const FileDataModel& f) {
                saveChatFilesData(pageNumber, f, I, customerId, tempChatId, conversationUid);
            });
        }
        break;
    case Path::none: break;
    }
}

void DatabaseChat::SaveNewChatTemprory(std::int64_t pageNumber, const NewChatMessage& conversation) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return;
    StoreWriteScope scope(*db);
    if (chechIfNewMessageExistWithTempId(conversation.tempChatId.value_or("0"))) return;
    saveNewChatIntoTempDB(pageNumber, conversation);
}

void DatabaseChat::saveNewChatIntoTempDB(std::int64_t, const NewChatMessage& m) {
    runUpdate(databasePath, QueriesChat::string().SaveUnSendNewChatMessage,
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

bool DatabaseChat::chechIfNewMessageExistWithTempId(const std::string& id) {
    return countIsPositive(databasePath, "SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE WHERE tempChatId = ?", Value(id));
}

bool DatabaseChat::deleteUnSendNewChatUsingTempId(const std::string& id) {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    StoreWriteScope scope(*db);
    auto done = db->executeUpdate("DELETE FROM UNSENDNEWCHATMESSAGE WHERE tempChatId = ?", {Value(id)});
    Log::print(done ? std::string("Load Data") : done.error().description());
    return false;
}

bool DatabaseChat::deleteUnSendNewChats() {
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return false;
    StoreWriteScope scope(*db);
    auto done = db->executeUpdate("DELETE FROM UNSENDNEWCHATMESSAGE");
    Log::print(done ? std::string("Load Data") : done.error().description());
    return false;
}

std::vector<NewChatMessage> DatabaseChat::getAllUnSendNewChats() {
    std::vector<NewChatMessage> result;
    Database* db = StoreConnection::acquire(databasePath);
    if (!db) return result;
    auto rows = db->executeQuery(QueriesChat::string().GetAllUnSendNewChats);
    if (!rows) {
        Log::print(rows.error().description());
        return result;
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
    endOfRows(*rows);
    return result;
}

} // namespace zorvane
