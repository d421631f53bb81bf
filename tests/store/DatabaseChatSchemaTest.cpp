#include "store/QueriesChat.h"
#include "store/StoreFixture.h"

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
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), 3);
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
