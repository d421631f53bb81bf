#include "entry/CustomUserDefaultChat.h"
#include "store/StoreFixture.h"

#include <limits>

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

std::vector<std::string> contents(const std::vector<ConversationsByUUID>& rows) {
    std::vector<std::string> out;
    for (const auto& m : rows) out.push_back(m.content.value_or("-"));
    std::sort(out.begin(), out.end());
    return out;
}

ConversationsByUUID fileMessage(std::int64_t id, std::optional<std::string> tempChatId,
                                std::vector<std::string> urls) {
    ConversationsByUUID m{.id = id, .customerId = 12, .tempChatId = std::move(tempChatId), .content = "files",
                          .timestamp = "2024-03-05T14:07:09", .type = "file", .conversationUid = "CONV"};
    m.files = std::vector<FileDataModel>{};
    for (auto& url : urls) m.files->push_back(FileDataModel{.url = url, .documentName = url + ".pdf"});
    return m;
}

std::vector<std::string> fileUrls(const ConversationsByUUID& m) {
    std::vector<std::string> out;
    for (const auto& f : m.files.value_or(std::vector<FileDataModel>{})) out.push_back(f.url.value_or("-"));
    return out;
}

TEST_F(StoreTest, TheEchoOfASentMessageReplacesItsRowInPlace) {
    store->saveChatIntoData(false, 1, message(0, "T1", "sent"));
    auto echo = message(55, "T1", "echoed");
    echo.isSeen = true;
    store->saveChatIntoData(false, 1, echo);

    const auto all = store->getAllConversation("CONV");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 55);
    EXPECT_EQ(all[0].content, "echoed");
    EXPECT_EQ(all[0].isSeen, true);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 55);
}

// The content the device holds of its own file never comes back in a server's copy of the message: a copy
// without it keeps what is stored, found by the provisional id or else the server id; a copy with it replaces it.
TEST_F(StoreTest, AServerCopyWithoutTheDevicesFileContentKeepsTheStoredContent) {
    struct Case {
        const char* name;
        std::optional<std::string> copysTempChatId;
        std::optional<std::string> copysContent;
        std::string expected;
    };
    const Case cases[] = {
        {"by provisional id", "T1", std::nullopt, "Y29udGVudA=="},
        {"by server id", std::nullopt, std::nullopt, "Y29udGVudA=="},
        {"empty content is none", "T1", "", "Y29udGVudA=="},
        {"the copy's own content", "T1", "bmV3", "bmV3"},
    };
    std::int64_t id = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tempChatId = "T" + std::to_string(++id);
        auto sent = fileMessage(0, tempChatId, {"file:///a"});
        sent.fileLocalUri = SharedText("Y29udGVudA==");
        sent.base64Image = "cGljdHVyZQ==";
        store->saveChatIntoData(false, 1, sent);
        store->saveChatIntoData(false, 1, fileMessage(id, tempChatId, {"https://server/a"}));
        auto copy = fileMessage(id, c.copysTempChatId ? std::optional(tempChatId) : std::nullopt, {"https://server/a"});
        if (c.copysContent) copy.fileLocalUri = SharedText(*c.copysContent);
        store->saveChatIntoData(true, 1, copy);

        const auto all = store->getAllConversation("CONV");
        const auto row = std::find_if(all.begin(), all.end(), [&](const auto& m) { return m.id == id; });
        ASSERT_NE(row, all.end());
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const auto& m) { return m.id == id; }), 1);
        EXPECT_EQ(row->fileLocalUri, SharedText(c.expected));
        EXPECT_EQ(row->base64Image, "cGljdHVyZQ==");
        EXPECT_EQ(fileUrls(*row), std::vector<std::string>{"https://server/a"});
    }
}

// A server's copy fetched before the agent's receipt (a history page answered after it) leaves the row read.
TEST_F(StoreTest, AnOlderServerCopyDoesNotTakeBackAStoredReadState) {
    for (const bool byTempId : {true, false}) {
        SCOPED_TRACE(byTempId ? "by provisional id" : "by server id");
        const std::int64_t id = byTempId ? 80 : 81;
        const std::string tempChatId = "R" + std::to_string(id);
        ConversationsByUUID sent{.id = id, .customerId = 12, .tempChatId = tempChatId, .content = "read later",
                                 .timestamp = "2024-03-05T14:07:09", .type = "text", .conversationUid = "CONV",
                                 .isFromWidget = true};
        store->saveChatIntoData(false, 1, sent);
        ASSERT_TRUE(store->tryUpdateSeenState(id, true).ok());
        auto copy = sent;
        if (!byTempId) copy.tempChatId.reset();
        copy.isSeen = false;
        copy.isUpdateStatus = false;
        store->saveChatIntoData(true, 1, copy);

        const auto all = store->getAllConversation("CONV");
        const auto row = std::find_if(all.begin(), all.end(), [&](const auto& m) { return m.id == id; });
        ASSERT_NE(row, all.end());
        EXPECT_EQ(row->isSeen, true);
        EXPECT_EQ(row->isUpdateStatus, true);
    }
}

TEST_F(StoreTest, UpsertPathsFollowTheProvisionalAndServerIds) {
    struct Case {
        const char* name;
        ConversationsByUUID stored;
        ConversationsByUUID saved;
        bool isUpdateById;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a new message is inserted beside other provisional rows", message(0, "OLD", "old"),
         message(0, "NEW", "new"), false, {"new", "old"}},
        {"by server id, a new provisional message is not inserted over cid 0", message(0, "OLD", "old"),
         message(0, "NEW", "new"), true, {"old"}},
        {"the same provisional id updates, whatever the flag", message(0, "SAME", "old"),
         message(0, "SAME", "new"), true, {"new"}},
        {"a server id stored under another provisional id, by server id: nothing added", message(7, "A", "old"),
         message(7, "B", "new"), true, {"old"}},
        {"a server id stored under another provisional id, not by server id: a second row",
         message(7, "A", "old"), message(7, "B", "new"), false, {"new", "old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspect()->executeStatements("DELETE FROM CUSTOMERCONVERSATIONS");
        store->saveChatData(1, c.stored);
        store->saveChatIntoData(c.isUpdateById, 1, c.saved);
        EXPECT_EQ(contents(store->getAllConversation("CONV")), c.expected);
    }
}

TEST_F(StoreTest, RowsWithoutAProvisionalIdAreUpdatedByTheirServerIdOnly) {
    // Agent messages carry no provisional id; read back from the store they hold the empty text.
    store->saveChatIntoData(true, 1, message(10, std::nullopt, "first"));
    store->saveChatIntoData(true, 1, message(11, std::nullopt, "second"));
    auto rows = store->getAllConversation("CONV");
    ASSERT_EQ(rows.size(), 2u);
    for (auto& m : rows) {
        ASSERT_EQ(m.tempChatId, "");
        if (m.id == 11) {
            m.isSeen = true;
            store->saveChatIntoData(true, 1, m);
        }
    }
    rows = store->getAllConversation("CONV");
    EXPECT_EQ(contents(rows), (std::vector<std::string>{"first", "second"}));
    for (const auto& m : rows) EXPECT_EQ(m.isSeen, m.id == 11) << m.id;
}

TEST_F(StoreTest, CreatedOnComesFromTheTimestamp) {
    auto dated = message(1, "A", "dated", "2024-03-05T14:07:09");
    dated.createdOn = Date(1);
    auto broken = message(2, "B", "broken", "2024-03-05 14:07:09");
    broken.createdOn = Date(1);
    store->saveChatIntoData(false, 1, dated);
    store->saveChatIntoData(false, 1, broken);
    const auto last = store->getLastConversationItem("CONV");
    ASSERT_EQ(last.size(), 2u);
    EXPECT_FALSE(last[0].createdOn.has_value()); // id 2, unparsable timestamp
    ASSERT_TRUE(last[1].createdOn.has_value());
    EXPECT_EQ(last[1].createdOn->timeIntervalSince1970(), 1709647629.0);
}

TEST_F(StoreTest, LastMessageIdOnlyMovesForward) {
    store->saveChatIntoData(false, 1, message(30, "A", "a"));
    store->saveChatIntoData(false, 1, message(20, "B", "b"));
    store->saveChatIntoData(false, 1, message(0, "C", "c"));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 30);
}

// Received messages the server gave no id: each is kept once, beside this device's own rows of id 0, and
// one delivered again (a history page, a second screen) is not kept twice.
TEST_F(StoreTest, ReceivedMessagesWithoutAnIdAreEachKeptOnce) {
    store->saveChatIntoData(false, 1, message(0, "MINE", "my own, not yet delivered"));
    auto first = message(0, std::nullopt, "first without id", "2024-03-05T14:07:09");
    auto second = message(0, std::nullopt, "second without id", "2024-03-05T14:07:10");
    auto sameTextLater = message(0, std::nullopt, "first without id", "2024-03-05T14:08:00");
    for (const auto& m : {first, second, first, sameTextLater, second}) store->saveChatIntoData(true, 1, m);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = 0"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE content = 'first without id'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE content = 'second without id'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE tempChatId = 'MINE' AND "
                    "content = 'my own, not yet delivered'"),
              1);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 0);
}

// Settings that count their saves: each one rewrites the host's whole settings file.
class CountingDefaults final : public DefaultsBackend {
  public:
    DefaultsDictionary load() override { return {}; }
    Result<void> save(const DefaultsDictionary&) override {
        ++saves;
        return Result<void>::success();
    }
    int saves = 0;
};

// A reply stored in one transaction moves the sync point once, after its commit; a single write outside a
// transaction moves it once too.
TEST_F(StoreTest, LastMessageIdIsWrittenOncePerTransactionAfterItsCommit) {
    auto settings = std::make_shared<CountingDefaults>();
    UserDefaults::standard().setBackend(settings);
    CustomUserDefaultChat::sheard().setLastMessageId(10);
    settings->saves = 0;
    store->runInTransaction([&] {
        for (std::int64_t id = 11; id <= 60; ++id) store->saveChatIntoData(true, 1, message(id, std::nullopt, "m"));
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 10) << "written before the commit";
    });
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 60);
    EXPECT_EQ(settings->saves, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid BETWEEN 11 AND 60"), 50);

    // Older rows (a history page) leave the point, and the file, alone.
    store->runInTransaction([&] {
        for (std::int64_t id = 1; id <= 9; ++id) store->saveChatIntoData(true, 1, message(id, std::nullopt, "old"));
    });
    EXPECT_EQ(settings->saves, 1);

    store->saveChatIntoData(true, 1, message(61, std::nullopt, "live"));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 61);
    EXPECT_EQ(settings->saves, 2);
    UserDefaults::standard().setBackend(nullptr);
}

// A reply whose commit fails moves no sync point: its rows are not kept, and the sync after the next loss
// starts where it did; no later message moves the point past them until they come again. While the point is
// held, committed rows leave it where it is and say where they would
// have moved it, for the caller to move it there once it may.
TEST_F(StoreTest, AFailedCommitMovesNoSyncPointAndAHeldOneWaitsForTheCaller) {
    CustomUserDefaultChat::sheard().setLastMessageId(10);
    {
        // A reader keeps the commit from taking the file; without waiting, it fails at once.
        auto reader = inspect();
        ASSERT_TRUE(reader->beginDeferredTransaction().ok());
        auto rows = reader->executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS");
        ASSERT_TRUE(rows.ok() && rows->next());
        Database* own = StoreConnection::acquire(store->databasePath);
        ASSERT_NE(own, nullptr);
        own->setBusyTimeout(std::chrono::milliseconds(0));
        const bool committed = store->runInTransaction([&] {
            for (std::int64_t id = 70; id <= 72; ++id) store->saveChatIntoData(true, 1, message(id, std::nullopt, "m"));
        });
        own->setBusyTimeout(Database::defaultBusyTimeout);
        EXPECT_FALSE(committed);
        ASSERT_TRUE(reader->rollback().ok());
    }
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid BETWEEN 70 AND 72"), 0);
    EXPECT_EQ(store->recordedSyncPoint(), 0);
    store->saveChatIntoData(true, 1, message(75, std::nullopt, "live"));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 10);
    // Nor onto the lowest of them: the next catch-up starts below it and brings it.
    DatabaseChat::moveSyncPoint(70);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 10);
    // The reply asked for again is kept: the point moves over it.
    EXPECT_TRUE(store->runInTransaction([&] {
        for (std::int64_t id = 70; id <= 72; ++id) store->saveChatIntoData(true, 1, message(id, std::nullopt, "m"));
    }));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 72);
    // The store records the point with the rows that moved it, for settings that lose it.
    EXPECT_EQ(store->recordedSyncPoint(), 72);

    {
        DatabaseChat::SyncPointHold hold;
        store->saveChatIntoData(true, 1, message(80, std::nullopt, "live"));
        EXPECT_TRUE(store->runInTransaction([&] {
            store->saveChatIntoData(true, 1, message(90, std::nullopt, "live"));
            store->saveChatIntoData(true, 1, message(85, std::nullopt, "live"));
        }));
        EXPECT_EQ(hold.point(), 90);
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 72);
        EXPECT_EQ(store->recordedSyncPoint(), 72);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid IN (80, 85, 90)"), 3);
    store->saveChatIntoData(true, 1, message(76, std::nullopt, "after the hold"));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 76);
    EXPECT_EQ(store->recordedSyncPoint(), 76);
    DatabaseChat::moveSyncPoint(90);
    DatabaseChat::moveSyncPoint(50);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 90);
    // A point moved outside a commit is recorded by the next transaction on the file off the main loop (or the
    // retry of what the file is owed), not by a write of its own.
    offTheLoop([&] { EXPECT_TRUE(store->runInTransaction([] {})); });
    EXPECT_EQ(store->recordedSyncPoint(), 90);
}

// A transaction whose begin fails (another writer has the file) keeps none of its writes, even those that
// could run on their own once that writer has gone: no message is stored in part, nor one of a reply without
// the others.
TEST_F(StoreTest, ATransactionWhoseBeginFailsKeepsNoneOfItsWrites) {
    CustomUserDefaultChat::sheard().setLastMessageId(10);
    auto writer = inspect();
    ASSERT_TRUE(writer->beginTransaction().ok());
    Database* own = StoreConnection::acquire(store->databasePath);
    ASSERT_NE(own, nullptr);
    own->setBusyTimeout(std::chrono::milliseconds(0));
    const bool kept = store->runInTransaction([&] {
        EXPECT_TRUE(writer->rollback().ok());
        store->saveChatIntoData(true, 1, fileMessage(20, std::nullopt, {"a", "b"}));
        store->saveChatIntoData(true, 1, message(21, std::nullopt, "and another"));
    });
    own->setBusyTimeout(Database::defaultBusyTimeout);
    EXPECT_FALSE(kept);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES"), 0);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 10);
    // The next transaction keeps them whole.
    EXPECT_TRUE(store->runInTransaction([&] {
        store->saveChatIntoData(true, 1, fileMessage(20, std::nullopt, {"a", "b"}));
    }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE fid = 20"), 2);
}

// A held point is the newest of the commits made while it is held, in whatever order they come.
TEST_F(StoreTest, AHeldSyncPointKeepsTheNewestOfItsCommits) {
    CustomUserDefaultChat::sheard().setLastMessageId(10);
    const std::vector<std::int64_t> orders[] = {{80, 85, 90}, {90, 80, 85}, {85, 90, 80}};
    std::int64_t base = 0;
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        base += 100;
        DatabaseChat::SyncPointHold hold;
        for (const auto id : order) store->saveChatIntoData(true, 1, message(base + id, std::nullopt, "live"));
        EXPECT_EQ(hold.point(), base + 90);
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 10);
    }
}

// An id past 2^53 (int64 max from a broken server) is stored with its message but never becomes the point
// the sync starts from; one kept from before gives way to the next sane id.
TEST_F(StoreTest, AnAbsurdIdIsStoredButNeverBecomesTheSyncPoint) {
    const std::int64_t absurd = std::numeric_limits<std::int64_t>::max();
    const std::int64_t largest = DatabaseChat::largestSyncPoint;
    struct Case {
        const char* name;
        std::int64_t before;
        std::int64_t id;
        std::int64_t after;
    } cases[] = {
        {"int64 max after a sane id", 30, absurd, 30},
        {"just past 2^53", 30, largest + 1, 30},
        {"2^53 itself", 30, largest, largest},
        {"a sane id after an absurd one kept from before", absurd, 31, 31},
    };
    std::int64_t nextTemp = 0;
    for (const auto& c : cases) {
        CustomUserDefaultChat::sheard().setLastMessageId(c.before);
        const auto tempChatId = "T" + std::to_string(++nextTemp);
        store->saveChatIntoData(true, 1, message(c.id, tempChatId, c.name));
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), c.after) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = " + std::to_string(c.id)), 1) << c.name;
    }
}

TEST_F(StoreTest, AttachmentsOfAnEchoAreUpdatedOneRowPerEntry) {
    store->saveChatIntoData(false, 1, fileMessage(0, "UP", {"local-a", "local-b"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE tempChatId = 'UP' AND fid = 0"), 2);

    store->saveChatIntoData(false, 1, fileMessage(70, "UP", {"remote-a", "remote-b"}));
    const auto all = store->getAllConversation("CONV");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(fileUrls(all[0]), (std::vector<std::string>{"remote-a", "remote-b"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE tempChatId = 'UP' AND fid = 70"), 2);
}

TEST_F(StoreTest, AProvisionalFileRowStoredAgainKeepsItsFilesThroughEveryRead) {
    // Marking a row failed stores the whole row again, as any later change of a provisional row does; a
    // row without a server id reads its files by its provisional id, so they must stay under it.
    auto failed = fileMessage(0, "FAILED", {"local-a", "local-b"});
    store->saveChatIntoData(false, 1, failed);
    failed.isFailed = true;
    for (int again = 0; again < 3; ++again) store->saveChatIntoData(false, 1, failed);

    const auto all = store->getAllConversation("CONV");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(fileUrls(all[0]), (std::vector<std::string>{"local-a", "local-b"}));
    EXPECT_TRUE(store->getLastConversationItem("CONV").empty());
    ASSERT_TRUE(conversationByZeroId && conversationByZeroId->size() == 1);
    EXPECT_EQ(fileUrls(conversationByZeroId->front()), (std::vector<std::string>{"local-a", "local-b"}));

    // Sent again and echoed: the files are read by the server id from then on, as often as it is read.
    store->saveChatIntoData(false, 1, fileMessage(90, "FAILED", {"remote-a", "remote-b"}));
    for (int reading = 0; reading < 2; ++reading) {
        const auto delivered = store->getAllConversation("CONV");
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(fileUrls(delivered[0]), (std::vector<std::string>{"remote-a", "remote-b"}));
    }
}

TEST_F(StoreTest, FileRowsAreWrittenOnlyForFileMessagesAndOnlyOnce) {
    auto notFile = fileMessage(5, "N", {"x"});
    notFile.type = "text";
    store->saveChatIntoData(false, 1, notFile);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES"), 0);

    store->saveChatFilesData(1, FileDataModel{.url = "existing"}, 6, 12, "", "CONV");
    store->saveChatIntoData(false, 1, fileMessage(6, "F", {"dup"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE fid = 6"), 1);

    // On the update path, entries with no row under the provisional id are neither updated nor added.
    store->saveChatData(1, message(0, "NOFILES", "x"));
    store->saveChatIntoData(false, 1, fileMessage(0, "NOFILES", {"y"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES WHERE url = 'y'"), 0);
}

TEST_F(StoreTest, UpdatingAStoredMessageRewritesItsAttachmentsByPosition) {
    store->saveChatIntoData(true, 1, fileMessage(80, std::nullopt, {"a", "b"}));
    auto changed = fileMessage(80, std::nullopt, {"a2", "b2"});
    changed.isSeen = true;
    store->updateSpecifConveration(1, changed);
    const auto all = store->getAllConversation("CONV");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].isSeen, true);
    EXPECT_EQ(fileUrls(all[0]), (std::vector<std::string>{"a2", "b2"}));

    // An id that is not stored writes nothing at all.
    store->updateSpecifConveration(1, fileMessage(81, std::nullopt, {"z"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), 1);
}

TEST_F(StoreTest, FailedStatusIsSetByProvisionalIdOnly) {
    store->saveChatData(1, message(0, "A", "a"));
    store->saveChatData(1, message(0, "B", "b"));
    store->saveChatData(1, message(3, "", "agent"));
    store->updateFailedStatus("A", true);
    store->updateFailedStatus("", true);
    store->updateFailedStatus("B' OR '1'='1", true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE isFailed = 1"), 1);
    store->updateFailedStatus("A", false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE isFailed = 1"), 0);
}

TEST_F(StoreTest, ChecksCountRowsAndPrintLoadData) {
    store->saveChatData(1, message(4, "T4", "x"));
    store->saveChatFilesData(1, FileDataModel{}, 4, 12, "T4", "CONV");
    EXPECT_TRUE(store->chechIfMessageExist(4));
    EXPECT_FALSE(store->chechIfMessageExist(5));
    EXPECT_TRUE(store->chechIfMessageExistWithTempId("T4"));
    EXPECT_TRUE(store->chechIfMessageFilesExist(4));
    EXPECT_TRUE(store->chechIfMessageFilesExistWithTempId("T4"));
    EXPECT_FALSE(store->chechIfMessageFilesExistWithTempId("T5"));
    EXPECT_EQ(linesEqualTo("Load Data"), 6u);
}

} // namespace
