/*
 * These tests check how the chat store reads messages back: which saved fields survive a read and
 * with what value, the order of rows, the last-item read, attachments and read failures. They also
 * check whether a provisional id is named anywhere. Each test saves through the store and then
 * checks what getAllConversation or getLastConversationItem returns, sometimes alongside direct
 * SQL counts. The fixture's log, count and inspect are used to look past the store's own API.
 */
#include "store/StoreFixture.h"

#include <filesystem>

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

// The message sets far more fields than the read returns; the expectations below record which
// fields come back and which are dropped.
TEST_F(StoreTest, AMessageReadsBackByTheStoresRules) {
    ConversationsByUUID full = message(7, "T7", "hello");
    full.status = 3;
    full.agentId = 9;
    full.isSeen = true;
    full.isReceived = true;
    full.topicId = 4;
    full.rating = 5;
    full.feedback = "fine";
    full.isFeedback = true;
    full.voiceDuration = "0:07";
    full.createdOn = Date(1000);
    store->saveChatData(1, full);
    // Only id and conversationUid are set here, so every other column of row 8 is written as NULL.
    store->saveChatData(1, ConversationsByUUID{.id = 8, .conversationUid = "CONV"});

    const auto all = store->getAllConversation("CONV");
    ASSERT_EQ(all.size(), 2u);
    // Rows are picked by id rather than by position, so the test does not depend on the read
    // order.
    const ConversationsByUUID& m = all[0].id == 7 ? all[0] : all[1];
    EXPECT_EQ(m.status, 3);
    EXPECT_EQ(m.agentId, 9);
    EXPECT_EQ(m.tempChatId, "T7");
    EXPECT_EQ(m.content, "hello");
    EXPECT_EQ(m.isSeen, true);
    EXPECT_EQ(m.isReceived, false); // never read back
    EXPECT_FALSE(m.topicId.has_value());
    EXPECT_FALSE(m.createdOn.has_value()); // this read only orders by it
    EXPECT_EQ(m.rating, 5);
    EXPECT_EQ(m.feedback, "fine");
    EXPECT_FALSE(m.isFeedback.has_value());
    EXPECT_EQ(m.voiceDuration, "0:07");
    // Even a message that was never a file reads back with an empty files list rather than an
    // absent one.
    ASSERT_TRUE(m.files.has_value());
    EXPECT_TRUE(m.files->empty());

    // Absent fields were stored as NULL: integers read 0, Booleans false, texts absent, the provisional id "".
    const ConversationsByUUID& bare = all[0].id == 8 ? all[0] : all[1];
    EXPECT_EQ(bare.customerId, 0);
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.tempChatId, "");
    EXPECT_EQ(bare.isFromWidget, false);
    EXPECT_FALSE(bare.content.has_value());
    EXPECT_EQ(bare.rating, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = 8 AND customerId IS NULL AND "
                    "isPrivate IS NULL AND content IS NULL"),
              1);
    // The status column is text, so 3 is stored as '3', while the Boolean isSeen is stored as 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = 7 AND status = '3' AND isSeen = 1"), 1);
}

// 9'000'000'000 and -5'000'000'000 both lie outside the 32-bit range, so they compare equal only
// if stored and read as 64-bit values.
TEST_F(StoreTest, IdsBeyondThirtyTwoBitsReadBackWhole) {
    store->saveChatData(1, ConversationsByUUID{.id = 9'000'000'000, .customerId = -5'000'000'000,
                                               .conversationUid = "CONV"});
    const auto all = store->getAllConversation("CONV");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 9'000'000'000);
    EXPECT_EQ(all[0].customerId, -5'000'000'000);
}

TEST_F(StoreTest, StatusTextThatIsNotANumberReadsAbsent) {
    store->saveChatData(1, message(1, "A", "a"));
    // An empty status text is not read as 0; the optional comes back empty.
    inspect()->executeUpdate("UPDATE CUSTOMERCONVERSATIONS SET status = ''");
    EXPECT_FALSE(store->getAllConversation("CONV").at(0).status.has_value());
}

TEST_F(StoreTest, ConversationReadIsNewestFirstWithUndatedRowsLast) {
    auto undated = message(3, "C", "undated");
    undated.createdOn = std::nullopt;
    store->saveChatData(1, undated);
    // The dates are 100, 300 and 200 for ids 1, 2 and 4. Newest first gives 2, 4, 1, and the
    // undated row 3 goes last.
    for (auto [id, at] : {std::pair{1, 100.0}, {2, 300.0}, {4, 200.0}}) {
        auto m = message(id, "T" + std::to_string(id), "m");
        m.createdOn = Date(at);
        store->saveChatData(1, m);
    }
    std::vector<std::int64_t> order;
    for (const auto& m : store->getAllConversation("CONV")) order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 4, 1, 3}));
    EXPECT_EQ(linesEqualTo("Load Data"), 5u);
    // A conversation id with no rows yields an empty list, not an error.
    EXPECT_TRUE(store->getAllConversation("OTHER").empty());
}

// A message typed in the same second as delivered ones and still on its way was sent after them: read
// back below them, it would later be given its id in the wrong place on the screen.
TEST_F(StoreTest, MessagesStillOnTheirWayReadAboveTheDeliveredOnesOfTheirSecond) {
    // All four messages share Date(100). The id-0 rows P2 and P1, with the later-saved P2 first,
    // read above the delivered rows B (8) and A (7), which come in descending id.
    for (auto [id, temp] : {std::pair<std::int64_t, const char*>{7, "A"}, {0, "P1"}, {8, "B"}, {0, "P2"}}) {
        auto m = message(id, temp, temp);
        m.createdOn = Date(100);
        store->saveChatData(1, m);
    }
    std::vector<std::string> order;
    for (const auto& m : store->getAllConversation("CONV")) order.push_back(*m.content);
    EXPECT_EQ(order, (std::vector<std::string>{"P2", "P1", "B", "A"}));
}

TEST_F(StoreTest, LastItemReadOrdersByServerIdAndSetsFailedProvisionalRowsAside) {
    auto failed = message(0, "F", "failed");
    failed.isFailed = true;
    store->saveChatData(1, failed);
    store->saveChatData(1, message(0, "P", "pending"));
    store->saveChatData(1, message(5, "A", "five"));
    auto nine = message(9, "B", "nine");
    nine.createdOn = Date(50);
    store->saveChatData(1, nine);

    // Delivered rows come by descending server id (9, then 5), then the pending id-0 row. The
    // failed id-0 row is left out here and placed in conversationByZeroId instead.
    const auto last = store->getLastConversationItem("CONV");
    std::vector<std::string> contents;
    for (const auto& m : last) contents.push_back(*m.content);
    EXPECT_EQ(contents, (std::vector<std::string>{"nine", "five", "pending"}));
    ASSERT_TRUE(conversationByZeroId.has_value());
    ASSERT_EQ(conversationByZeroId->size(), 1u);
    EXPECT_EQ((*conversationByZeroId)[0].content, "failed");
    EXPECT_EQ(last[0].createdOn, Date(50));
    // This read leaves rating absent, where getAllConversation gave a value.
    EXPECT_FALSE(last[0].rating.has_value());

    // A full read empties the set-aside failed rows.
    store->getAllConversation("CONV");
    EXPECT_TRUE(conversationByZeroId->empty());
}

TEST_F(StoreTest, ConversationIdentifierIsNeverPartOfTheStatement) {
    store->saveChatData(1, message(1, "A", "a"));
    // Each text would widen the WHERE clause if pasted into the SQL; since none matches, the id is
    // bound as a value.
    for (const std::string hostile : {"x') OR ('1'='1", "x' OR 1=1 --", "'"}) {
        EXPECT_TRUE(store->getLastConversationItem(hostile).empty()) << hostile;
        EXPECT_TRUE(store->getAllConversation(hostile).empty()) << hostile;
    }
    EXPECT_EQ(store->getLastConversationItem("CONV").size(), 1u);
}

TEST_F(StoreTest, FileMessagesCarryOnlyTheirOwnAttachments) {
    auto sent = message(0, "TMP", "doc.pdf");
    sent.type = "file";
    store->saveChatData(1, sent);
    // This attachment is filed under fid 0 and the provisional id TMP, which is how the id-0
    // message finds it.
    store->saveChatFilesData(1, FileDataModel{.url = "local", .type = "application/pdf"}, 0, 12, "TMP", "CONV");

    // With no provisional id, this message's attachments are matched by server id 40 and customer
    // id 12. Rows with fid 41 or customer 99 are not included.
    auto received = message(40, std::nullopt, "pic.png");
    received.type = "file";
    received.conversationId = std::nullopt; // reads as 0
    store->saveChatData(1, received);
    store->saveChatFilesData(1, FileDataModel{.url = "u1", .isLocalFile = false}, 40, 12, "", "CONV");
    store->saveChatFilesData(1, FileDataModel{.url = "u2"}, 40, 12, "", "CONV");
    // Rows of other messages, one of them filed under the conversation text "0".
    store->saveChatFilesData(1, FileDataModel{.url = "stranger"}, 41, 12, "", "0");
    store->saveChatFilesData(1, FileDataModel{.url = "other customer"}, 40, 99, "", "CONV");

    auto odd = message(42, "X", "not a file");
    // The type "File" differs from "file" only in case, and its attachment row is not read, so the
    // type test is case-sensitive.
    odd.type = "File";
    store->saveChatData(1, odd);
    store->saveChatFilesData(1, FileDataModel{.url = "ignored"}, 42, 12, "", "CONV");

    for (const auto& m : store->getAllConversation("CONV")) {
        ASSERT_TRUE(m.files.has_value());
        std::vector<std::string> urls;
        for (const auto& f : *m.files) urls.push_back(f.url.value_or("?"));
        if (m.id == 0) {
            EXPECT_EQ(urls, std::vector<std::string>{"local"});
        } else if (m.id == 40) {
            EXPECT_EQ(urls, (std::vector<std::string>{"u1", "u2"}));
            // A NULL flag reads as false, not absent.
            EXPECT_EQ((*m.files)[1].isLocalFile, false);
        } else {
            EXPECT_TRUE(urls.empty());
        }
    }
}

// After the table is dropped, the read returns an empty list and logs exactly one line, which
// carries SQLite's "no such table" text.
TEST_F(StoreTest, AFailingReadPrintsItsErrorAndReturnsNothing) {
    store->saveChatData(1, message(1, "A", "a"));
    inspect()->executeStatements("DROP TABLE CUSTOMERCONVERSATIONS");
    log.clear();
    EXPECT_TRUE(store->getAllConversation("CONV").empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no such table"), std::string::npos) << lines[0];
}

// A provisional id counts as named if it appears as a message row's tempChatId, an attachment
// row's tempChatId, or an upload in flight.
TEST_F(StoreTest, AProvisionalIdIsNamedByAMessageAnAttachmentOrAnUploadAndAKeptTransactionSaysSo) {
    auto file = message(0, "ROW", "contract.pdf");
    file.type = "file";
    file.files = std::vector<FileDataModel>{{.url = "file:///kept/contract.pdf"}};
    // runInTransaction returns true once the block's writes are committed.
    EXPECT_TRUE(store->runInTransaction([&] {
        store->saveChatIntoData(false, 1, file);
        store->saveChatFilesData(1, FileDataModel{.url = "u"}, 0, 12, "ENTRY", "CONV");
        store->saveUploadsInFlight({"UPLOAD"}, "CONV");
    }));
    for (const char* named : {"ROW", "ENTRY", "UPLOAD"}) {
        const auto found = store->tryNamesProvisionalId(named);
        EXPECT_TRUE(found && *found) << named;
    }
    const auto unnamed = store->tryNamesProvisionalId("UNSENT");
    // ok() separates a check that could not run from one that answered false.
    ASSERT_TRUE(unnamed.ok());
    EXPECT_FALSE(*unnamed);

    // Without a store file nothing is kept, and no one can tell what is named.
    std::filesystem::remove(path());
    // Once the file is removed and cached connections are invalidated, the transaction reports
    // false and the name check fails outright instead of answering false.
    StoreConnection::invalidateAll();
    EXPECT_FALSE(store->runInTransaction([&] { store->saveChatIntoData(false, 1, file); }));
    EXPECT_FALSE(store->tryNamesProvisionalId("ROW").ok());
}

} // namespace
