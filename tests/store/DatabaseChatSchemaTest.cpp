#include "store/MessageRow.h"
#include "store/QueriesChat.h"
#include "store/StoreFixture.h"

#include <algorithm>
#include <regex>

#include <sys/stat.h>

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

std::vector<std::string> columns(Database& db, const std::string& table) {
    std::vector<std::string> out;
    auto rows = db.executeQuery("SELECT name, type FROM pragma_table_info(?) ORDER BY cid", {Value(table)});
    EXPECT_TRUE(rows.ok());
    while (rows->next()) out.push_back(*rows->string(0) + " " + *rows->string(1));
    return out;
}

TEST_F(StoreTest, CreatesTheFileWithItsThreeTablesExactlyAsDeclared) {
    // The message table's statement is built from the one list of its columns; it must come out as the
    // file's format declares it, letter for letter.
    EXPECT_EQ(QueriesChat::string().ChatModel,
              "CREATE TABLE IF NOT EXISTS CUSTOMERCONVERSATIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, cid INTEGER, "
              "customerId INTEGER, customerConnectionId TEXT, customerEmail TEXT, toUserId INTEGER, agentId INTEGER, "
              "status TEXT, tempChatId TEXT, fromUserId INTEGER, groupId INTEGER, conversationId INTEGER, content TEXT, "
              "timestamp TEXT, sender TEXT, receiver TEXT, type TEXT, source TEXT, groupName TEXT, forwardedTo INTEGER, "
              "tiggerevent INTEGER, customerName TEXT, conversationUid TEXT, isAgentReplied BOOL, isResolved Bool, "
              "isFromWidget BOOL, isPrivate BOOL, childConversationCount INTEGER, conversationType TEXT, pageId TEXT, "
              "pageName TEXT, base64Image TEXT, fileLocalUri TEXT, isRecordUpdated BOOL, isNewMessageReceive BOOL, "
              "isDownloading BOOL, isSeen BOOL, isUpdateStatus BOOL, isShowLocalFiles BOOL, isNotNewChat BOOL, "
              "isWelcomeMessage BOOL, caption TEXT, isFailed BOOL, isReceived BOOL, rating INTEGER, feedback TEXT, "
              "isFeedback BOOL, voiceDuration TEXT, createdOn DATE)");
    auto db = inspect();
    const auto messages = columns(*db, "CUSTOMERCONVERSATIONS");
    ASSERT_EQ(messages.size(), 49u);
    EXPECT_EQ(messages.front(), "ID INTEGER");
    EXPECT_EQ(messages[1], "cid INTEGER");
    EXPECT_EQ(messages[7], "status TEXT");
    EXPECT_EQ(messages[24], "isResolved Bool");
    EXPECT_EQ(messages.back(), "createdOn DATE");
    const auto files = columns(*db, "CUSTOMERCONVERSATIONFILES");
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files[9], "isLocalFile BOOL");
    const auto unsent = columns(*db, "UNSENDNEWCHATMESSAGE");
    ASSERT_EQ(unsent.size(), 34u);
    EXPECT_EQ(unsent[27], "topicId TEXT");
    EXPECT_EQ(unsent[30], "isReceived BOOL");

    struct stat info {};
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(StoreTest, CreatingAgainPrintsThePathOnlyAndKeepsTheRows) {
    store->saveChatData(1, message(5, "T", "kept"));
    log.clear();
    store->CreateChatDatabase();
    EXPECT_EQ(log.lines(), std::vector<std::string>{path()});
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), 1);
}

TEST_F(StoreTest, FirstCreationPrintsPathAndSuccessAndTheFileNeedsNoKey) {
    std::filesystem::remove(path());
    store->CreateChatDatabase();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{path(), "Success"}));
    // The three tables of the file's format, the one that keeps ratings waiting for the server, the record
    // of uploads under way, that of a topic choice's items, the ends queued texts met, why texts were failed,
    // the server's records of uploaded files and whose the file is.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
              10);
}

TEST_F(StoreTest, AFileWithoutTheUploadRecordsGetsThemWhenOpenedAndKeepsItsRows) {
    // A file as the first release wrote it: the three tables and their rows, no record of uploads.
    store->saveChatData(1, message(5, "T", "kept"));
    inspect()->executeStatements("DROP TABLE UPLOADSINFLIGHT; DROP TABLE UPLOADEDFILES");
    EXPECT_TRUE(store->getUploadsInFlight("CONV").empty());
    EXPECT_FALSE(store->getUploadedFile("U1"));

    store->CreateChatDatabase();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), 1);
    store->saveUploadsInFlight({"U1", "U2", ""}, "CONV");
    store->saveUploadsInFlight({"U1", "OTHER' OR '1'='1"}, "ELSEWHERE");
    EXPECT_EQ(store->getUploadsInFlight("CONV"), std::vector<std::string>{"U2"});
    EXPECT_EQ(store->getUploadsInFlight("ELSEWHERE"), (std::vector<std::string>{"U1", "OTHER' OR '1'='1"}));
    store->deleteUploadsInFlight({"U1", "U2"});
    EXPECT_TRUE(store->getUploadsInFlight("CONV").empty());
    EXPECT_EQ(store->getUploadsInFlight("ELSEWHERE"), std::vector<std::string>{"OTHER' OR '1'='1"});

    // The server's record of an uploaded file, by provisional id: the latest one kept, none without an id.
    store->saveUploadedFile({.documentName = "first.pdf", .tempChatId = "U1"});
    store->saveUploadedFile({.documentName = "065e03eb.pdf", .documentType = "application/pdf", .tempChatId = "U1",
                             .documentOrignalName = "my invoice.pdf", .caption = "March"});
    store->saveUploadedFile({.documentName = "nameless.pdf"});
    store->saveUploadedFile({.documentName = "odd.pdf", .tempChatId = "U2' OR '1'='1"});
    const auto kept = store->getUploadedFile("U1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->documentName, "065e03eb.pdf");
    EXPECT_EQ(kept->documentType, "application/pdf");
    EXPECT_EQ(kept->documentOrignalName, "my invoice.pdf");
    EXPECT_EQ(kept->caption, "March");
    EXPECT_EQ(kept->tempChatId, "U1");
    EXPECT_FALSE(store->getUploadedFile("U2"));
    EXPECT_FALSE(store->getUploadedFile(""));
    EXPECT_EQ(count("SELECT COUNT(*) FROM UPLOADEDFILES"), 2);
}

TEST_F(StoreTest, AFileDeletedAndCreatedAgainStartsEmptyAndOldConnectionsDoNotWriteToIt) {
    store->saveChatData(1, message(1, "A", "before"));
    ASSERT_TRUE(FileManager::defaultManager().removeItem(path()).ok());
    // Nothing creates the file behind the store's back.
    store->saveChatData(1, message(2, "B", "lost"));
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_TRUE(store->getAllConversation("CONV").empty());

    store->CreateChatDatabase();
    store->saveChatData(1, message(3, "C", "after"));
    const auto all = store->getAllConversation("CONV");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].content, "after");
}

TEST(StoreWithoutFile, OperationsBeforeCreationDoNothing) {
    zorvane::testing::TestEnvironment env;
    DatabaseChat store;
    store.saveChatData(1, ConversationsByUUID{.id = 1});
    EXPECT_FALSE(store.chechIfMessageExist(1));
    EXPECT_TRUE(store.getAllConversation("x").empty());
    EXPECT_TRUE(store.getAllUnSendNewChats().empty());
    EXPECT_TRUE(env.log().lines().empty());
}

TEST(StoreSettings, PassphraseIsASettingWithItsDefault) {
    zorvane::testing::TestEnvironment env;
    EXPECT_EQ(DatabaseChat::passphraseSetting(), "Pombrel7");
    DatabaseChat::setPassphraseSetting("other");
    EXPECT_EQ(DatabaseChat().passphrase, "other");
}

} // namespace

// The statements are written out by hand, irregular spacing included; the bound values and the row reads come
// from the one column list. Each statement must name exactly those columns, in that order.
TEST(MessageRowColumns, EveryMessageStatementNamesTheListedColumnsInOrder) {
    std::vector<std::string> listed;
    for (const auto& column : messagerow::columns) listed.emplace_back(column.name);

    const auto namesIn = [](const std::string& text, const std::regex& pattern) {
        std::vector<std::string> names;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            names.push_back((*it)[1]);
        return names;
    };
    const QueriesChat queries;
    const auto body = [](const std::string& text) { return text.substr(text.find('(') + 1); };
    // CREATE: "name TYPE" pairs after the row number; INSERT: the names before VALUES; UPDATE: "name = ?".
    auto created = namesIn("," + body(queries.ChatModel), std::regex(R"(,\s*(\w+))"));
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.front(), "ID");
    created.erase(created.begin());
    EXPECT_EQ(created, listed);
    const std::string insert = queries.SaveChatData.substr(0, queries.SaveChatData.find("VALUES"));
    EXPECT_EQ(namesIn(body(insert), std::regex(R"(\s*(\w+)\s*[,)])")), listed);
    EXPECT_EQ(std::count(queries.SaveChatData.begin(), queries.SaveChatData.end(), '?'), 48);
    for (const std::string* update : {&queries.updateChatData, &queries.updateChatDataById}) {
        const std::string set = update->substr(0, update->find("WHERE"));
        EXPECT_EQ(namesIn(set, std::regex(R"((\w+)\s*=\s*\?)")), listed) << *update;
    }
}
