// A store file written by the previous version of the widget: its three tables as that version created
// them, with rows in each. Today's store opens it, reads every row back as before and writes to it; the
// tables added since are made on opening, whichever they are.
#include "platform/foundation/FileManager.h"
#include "platform/sqlite/Database.h"
#include "store/DatabaseChat.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zorvane;

namespace {

// The previous version's schema, as it created a new file.
constexpr const char* previousSchema =
    "CREATE TABLE IF NOT EXISTS CUSTOMERCONVERSATIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, cid INTEGER, "
    "customerId INTEGER, customerConnectionId TEXT, customerEmail TEXT, toUserId INTEGER, agentId INTEGER, "
    "status TEXT, tempChatId TEXT, fromUserId INTEGER, groupId INTEGER, conversationId INTEGER, content TEXT, "
    "timestamp TEXT, sender TEXT, receiver TEXT, type TEXT, source TEXT, groupName TEXT, forwardedTo INTEGER, "
    "tiggerevent INTEGER, customerName TEXT, conversationUid TEXT, isAgentReplied BOOL, isResolved Bool, "
    "isFromWidget BOOL, isPrivate BOOL, childConversationCount INTEGER, conversationType TEXT, pageId TEXT, "
    "pageName TEXT, base64Image TEXT, fileLocalUri TEXT, isRecordUpdated BOOL, isNewMessageReceive BOOL, "
    "isDownloading BOOL, isSeen BOOL, isUpdateStatus BOOL, isShowLocalFiles BOOL, isNotNewChat BOOL, "
    "isWelcomeMessage BOOL, caption TEXT, isFailed BOOL, isReceived BOOL, rating INTEGER, feedback TEXT, "
    "isFeedback BOOL, voiceDuration TEXT, createdOn DATE);"
    "CREATE TABLE IF NOT EXISTS CUSTOMERCONVERSATIONFILES (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "fid INTEGER, customerId INTEGER, conversationUid TEXT, url TEXT, type TEXT, icon TEXT, "
    "documentName TEXT, tempChatId TEXT, isLocalFile BOOL);"
    "CREATE TABLE IF NOT EXISTS UNSENDNEWCHATMESSAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT, tempChatId TEXT, "
    "customerId INTEGER, name TEXT, cnic TEXT, contactNo TEXT, emailaddress TEXT, sender TEXT, agentId INTEGER, "
    "groupId INTEGER, message TEXT, source TEXT, conversationUId TEXT, isResolved BOOL, isWelcomeMessage BOOL, "
    "connectionId TEXT, isFromWidget BOOL, ipAddress TEXT, notifyMessage TEXT, channelid TEXT, type TEXT, "
    "documentOrignalname TEXT, documentName TEXT, documentType TEXT, mobileToken TEXT, timezone TEXT, "
    "timestamp TEXT, topicId TEXT, topicMessage TEXT, caption TEXT, isReceived BOOL ,rating INTEGER, feedback "
    "TEXT, voiceDuration TEXT);"
    "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONS_cid ON CUSTOMERCONVERSATIONS (cid);"
    "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONS_tempChatId ON CUSTOMERCONVERSATIONS (tempChatId);"
    "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONS_conversationUid ON CUSTOMERCONVERSATIONS "
    "(conversationUid, createdOn);"
    "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONFILES_fid ON CUSTOMERCONVERSATIONFILES (fid);"
    "CREATE INDEX IF NOT EXISTS CUSTOMERCONVERSATIONFILES_tempChatId ON CUSTOMERCONVERSATIONFILES (tempChatId);"
    "CREATE INDEX IF NOT EXISTS UNSENDNEWCHATMESSAGE_tempChatId ON UNSENDNEWCHATMESSAGE (tempChatId)";

constexpr const char* insertMessage =
    "INSERT INTO CUSTOMERCONVERSATIONS (cid, customerId, customerEmail, agentId, tempChatId, content, timestamp, "
    "sender, type, conversationUid, isResolved, isFromWidget, isSeen, isFailed, rating, feedback, isFeedback, "
    "voiceDuration, createdOn) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Builds the path from the first documents-directory URL joined with FileManager::storeFileName;
// front() presumes that list is not empty. Writing the old file here matters because the test
// later asserts the store opened this same path rather than a fresh file of its own.
std::string storePath() {
    return (std::filesystem::path(FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front().path()) /
            FileManager::storeFileName)
        .string();
}

// Every table of a file and its columns, the store's own bookkeeping left out.
std::map<std::string, std::set<std::string>> schemaOf(const std::string& path) {
    // Maps each table name to its set of column names, so two files compare by content regardless
    // of column order or creation order.
    std::map<std::string, std::set<std::string>> schema;
    Database db(path);
    EXPECT_TRUE(db.open());
    // Names starting with sqlite_ are SQLite's internal tables, such as sqlite_sequence, which
    // AUTOINCREMENT creates; leaving them out keeps the comparison to the application's own
    // tables.
    auto tables = db.executeQuery("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void, and this one returns the schema.
    EXPECT_TRUE(tables.ok());
    // The table list is read to its end and its cursor closed before any per-table query runs, so
    // only one statement is open on the connection at a time.
    std::vector<std::string> names;
    while (tables->next()) names.push_back(tables->string(0).value_or(""));
    tables->close();
    for (const auto& name : names) {
        auto columns = db.executeQuery("SELECT name FROM pragma_table_info(?)", {Value(name)});
        EXPECT_TRUE(columns.ok());
        while (columns->next()) schema[name].insert(columns->string(0).value_or(""));
    }
    return schema;
}

// The file as the previous version left it: a conversation of an agent's answer, the customer's picture
// with its attachment, a message that failed to send and a rated resolution; one message still queued and
// one the server had taken.
void writePreviousVersionFile(const std::string& path) {
    Database db(path);
    ASSERT_TRUE(db.open());
    // Runs the whole semicolon-separated script of tables and indexes in one call, so any failing
    // statement stops the helper with the database's error message.
    ASSERT_TRUE(db.executeStatements(previousSchema)) << db.lastErrorMessage();
    // Holds only the fields that differ between the four rows; customerId 12, agentId 7, the
    // email, conversationUid "CONV" and isSeen true are bound the same for every row.
    struct Message {
        std::int64_t cid;
        const char* tempChatId;
        const char* content;
        const char* timestamp;
        const char* sender;
        const char* type;
        bool isFromWidget;
        bool isResolved;
        bool isFailed;
        std::int64_t rating;
        const char* feedback;
        double createdOn;
    };
    // The createdOn values rise in row order, so 101 is the oldest and 103 the newest; the failed
    // message has cid 0 and only a tempChatId to be found by.
    const Message messages[] = {
        {101, "", "Hello, how can I help?", "2024-03-05T14:07:09", "Agent", "text", false, false, false, 0, "", 1709647629},
        {102, "T-PIC", "", "2024-03-05T14:08:00", "Mina", "file", true, false, false, 0, "", 1709647680},
        {0, "T-FAILED", "still here?", "2024-03-05T14:09:00", "Mina", "text", true, false, true, 0, "", 1709647740},
        {103, "", "Resolved", "2024-03-05T14:10:00", "Agent", "system", false, true, false, 4, "quick", 1709647800},
    };
    for (const auto& m : messages) {
        // Binds the nineteen values in the column order of insertMessage. isFeedback is derived as
        // rating != 0, so only the row rated 4 is marked. Every column the insert leaves out stays
        // NULL, as it would in an older file.
        auto done = db.executeUpdate(
            insertMessage,
            {Value(m.cid), Value(std::int64_t{12}), Value("mina@example.test"), Value(std::int64_t{7}),
             Value(m.tempChatId), Value(m.content), Value(m.timestamp), Value(m.sender), Value(m.type),
             Value("CONV"), Value(m.isResolved), Value(m.isFromWidget), Value(true), Value(m.isFailed),
             Value(m.rating), Value(m.feedback), Value(m.rating != 0), Value(""), Value(Date(m.createdOn))});
        ASSERT_TRUE(done.ok()) << done.error().description();
    }
    // The attachment points at the picture message twice: by fid 102 and by tempChatId T-PIC. Its
    // conversationUid is "102", not "CONV".
    auto file = db.executeUpdate(
        "INSERT INTO CUSTOMERCONVERSATIONFILES (fid, customerId, conversationUid, url, type, icon, documentName, "
        "tempChatId, isLocalFile) VALUES (?,?,?,?,?,?,?,?,?)",
        {Value(std::int64_t{102}), Value(std::int64_t{12}), Value("102"), Value("http://files.example.test/a.png"),
         Value("png"), Value("image"), Value("a.png"), Value("T-PIC"), Value(false)});
    ASSERT_TRUE(file.ok()) << file.error().description();
    // Q-2 is stored with isReceived true; the test expects only Q-1 back from the queue, so a
    // message the server already took must not be offered again.
    for (const auto& [tempChatId, text, received] :
         {std::tuple{"Q-1", "queued before the update", false}, std::tuple{"Q-2", "already taken", true}}) {
        auto queued = db.executeUpdate(
            "INSERT INTO UNSENDNEWCHATMESSAGE (tempChatId, customerId, name, emailaddress, message, source, "
            "conversationUId, isResolved, isFromWidget, type, timestamp, topicId, isReceived, rating, feedback, "
            "voiceDuration) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {Value(tempChatId), Value(std::int64_t{12}), Value("Mina"), Value("mina@example.test"), Value(text),
             Value("Mobile_IOS"), Value("CONV"), Value(false), Value(true), Value("text"),
             Value("2024-03-05T14:11:00"), Value("3"), Value(received), Value(std::int64_t{0}), Value(""),
             Value("")});
        ASSERT_TRUE(queued.ok()) << queued.error().description();
    }
}

TEST(OlderStoreFile, OpensWithItsRowsAndTakesNewWrites) {
    // What today's store makes of a new file: the tables and columns an older file must have after opening.
    std::map<std::string, std::set<std::string>> current;
    {
        // The scoped block ends this first environment and store before the second environment is
        // made; all it keeps is the schema a fresh store file gets.
        zorvane::testing::TestEnvironment env;
        DatabaseChat store;
        store.CreateChatDatabase();
        current = schemaOf(store.databasePath);
    }
    // At least the three tables of the previous schema are expected.
    ASSERT_GE(current.size(), 3u);

    zorvane::testing::TestEnvironment env;
    // ASSERT_NO_FATAL_FAILURE is needed because a failed ASSERT inside the helper only returns
    // from the helper; this line stops the test too.
    ASSERT_NO_FATAL_FAILURE(writePreviousVersionFile(storePath()));
    DatabaseChat store;
    store.CreateChatDatabase();
    // Proves the store opened the file written above rather than some other file.
    ASSERT_EQ(store.databasePath, storePath());

    const auto migrated = schemaOf(store.databasePath);
    // Checks only that nothing is missing: extra tables or columns in the migrated file pass, and
    // every table and column of a fresh file must be present.
    for (const auto& [table, columns] : current) {
        ASSERT_TRUE(migrated.contains(table)) << table << " is missing from the older file";
        for (const auto& column : columns)
            EXPECT_TRUE(migrated.at(table).contains(column)) << table << "." << column << " is missing";
    }

    // The old rows read back as the previous version wrote them, newest first.
    const auto all = store.getAllConversation("CONV");
    // The rows come back newest first by createdOn. Those values are 1709647800 for 103,
    // 1709647740 for T-FAILED, 1709647680 for 102 and 1709647629 for 101, giving indexes 0 to 3.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].id, 103);
    EXPECT_EQ(all[0].type, "system");
    EXPECT_EQ(all[0].isResolved, true);
    EXPECT_EQ(all[0].rating, 4);
    EXPECT_EQ(all[0].feedback, "quick");
    EXPECT_EQ(all[1].tempChatId, "T-FAILED");
    EXPECT_EQ(all[1].content, "still here?");
    EXPECT_EQ(all[1].isFailed, true);
    EXPECT_EQ(all[2].id, 102);
    // value_or counts an absent file list as zero, so the size assertion fails cleanly before the
    // list is dereferenced below.
    ASSERT_EQ(all[2].files.value_or(std::vector<FileDataModel>{}).size(), 1u);
    EXPECT_EQ((*all[2].files)[0].url, "http://files.example.test/a.png");
    EXPECT_EQ((*all[2].files)[0].documentName, "a.png");
    EXPECT_EQ((*all[2].files)[0].isLocalFile, false);
    EXPECT_EQ(all[3].id, 101);
    EXPECT_EQ(all[3].content, "Hello, how can I help?");
    EXPECT_EQ(all[3].isFromWidget, false);
    EXPECT_EQ(all[3].customerEmail, "mina@example.test");
    EXPECT_EQ(all[3].timestamp, "2024-03-05T14:07:09");

    const auto newest = store.getNewestConversationItem("CONV");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->id, 103);
    // Looks up old rows three ways: a message by cid, a message by tempChatId alone, and an
    // attachment by fid.
    EXPECT_TRUE(store.chechIfMessageExist(101));
    EXPECT_TRUE(store.chechIfMessageExistWithTempId("T-FAILED"));
    EXPECT_TRUE(store.chechIfMessageFilesExist(102));

    auto queue = store.getAllUnSendNewChats();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].tempChatId, "Q-1");
    EXPECT_EQ(queue[0].message, "queued before the update");
    // topicId was written as the text "3" and is read back as the number 3.
    EXPECT_EQ(queue[0].topicId, 3);
    EXPECT_EQ(queue[0].customerId, 12);
    // It records nobody: the settings say whose it is until a customer is presented.
    EXPECT_FALSE(store.recordedCustomer());
    // A store opened on an older file starts with no recorded customer and a sync point of 0.
    EXPECT_EQ(store.recordedSyncPoint(), 0);

    // New writes of every kind land beside the old rows.
    store.SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "Q-3", .customerId = 12, .message = "after the update",
                                                .conversationUId = "CONV", .type = "text"});
    // The queue now holds Q-1 and Q-3. Q-2 is still left out, and the new message comes after the
    // old one.
    queue = store.getAllUnSendNewChats();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[1].message, "after the update");

    // Its createdOn of 1709647920 is above message 103's 1709647800, so the new message is
    // expected first in the newest-first list.
    store.saveChatData(1, ConversationsByUUID{.id = 104,
                                              .customerId = 12,
                                              .tempChatId = "T-DOC",
                                              .timestamp = "2024-03-05T14:12:00",
                                              .type = "file",
                                              .conversationUid = "CONV",
                                              .isFromWidget = true,
                                              .createdOn = Date(1709647920)});
    // The document is linked to message 104 and to tempChatId T-DOC, just as the old attachment is
    // linked to 102 and T-PIC.
    store.saveChatFilesData(1, FileDataModel{.url = "http://files.example.test/b.pdf", .type = "pdf",
                                             .documentName = "b.pdf", .isLocalFile = false},
                            104, 12, "T-DOC", "104");
    EXPECT_TRUE(store.chechIfMessageFilesExistWithTempId("T-DOC"));
    const auto withDocument = store.getAllConversation("CONV");
    ASSERT_EQ(withDocument.size(), 5u);
    EXPECT_EQ(withDocument[0].id, 104);
    // The order is now 104, 103, T-FAILED, 102, 101.
    ASSERT_EQ(withDocument[0].files.value_or(std::vector<FileDataModel>{}).size(), 1u);
    EXPECT_EQ((*withDocument[0].files)[0].documentName, "b.pdf");
    // The old attachment stays with its own message only.
    EXPECT_EQ(withDocument[3].files.value_or(std::vector<FileDataModel>{}).size(), 1u);

    // The previous schema has no table for pending feedback, so this write and read only work if
    // opening the file created one.
    store.savePendingFeedback(ResolveFeedBackRequest{
        .conversationUid = "CONV", .feedback = "thanks", .callerAppType = 4, .rating = 5, .isSatisfied = true});
    const auto pending = store.getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].request.feedback, "thanks");
    EXPECT_EQ(pending[0].request.rating, 5);

    // Opening it once more changes nothing of what it holds.
    store.CreateChatDatabase();
    // The second CreateChatDatabase leaves the counts as they were: five conversations, two queued
    // messages and one pending feedback.
    EXPECT_EQ(store.getAllConversation("CONV").size(), 5u);
    EXPECT_EQ(store.getAllUnSendNewChats().size(), 2u);
    EXPECT_EQ(store.getAllPendingFeedbacks().size(), 1u);
}

} // namespace
