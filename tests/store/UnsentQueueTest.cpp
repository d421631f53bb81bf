/*
 * Checks the store's queue of unsent new chat messages: entries go in with SaveNewChatTemprory,
 * come back from getAllUnSendNewChats and leave through deleteUnSendNewChatUsingTempId or
 * deleteUnSendNewChats. The tests pin down how a repeated provisional id is handled, which fields
 * survive the round trip, and what happens to entries that have no provisional id.
 */
#include "store/StoreFixture.h"

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

// Every field is set, so the read-back test can show which ones the queue keeps (topicId,
// voiceDuration, isFromWidget) and which come back empty (fileUri, createdOn, callerAppType).
NewChatMessage outgoing(std::optional<std::string> tempChatId, std::string text) {
    return NewChatMessage{.tempChatId = std::move(tempChatId),
                          .customerId = 12,
                          .name = "Ann",
                          .message = std::move(text),
                          .source = "Mobile_IOS",
                          .conversationUId = "CONV",
                          .isResolved = false,
                          .isFromWidget = true,
                          .notifyMessage = "",
                          .type = "text",
                          .fileUri = "file:///x",
                          .topicId = 7,
                          .createdOn = Date(5),
                          .timestamp = "2024-03-05T14:07:09",
                          .voiceDuration = "0:03",
                          .callerAppType = 5};
}

TEST_F(StoreTest, QueueKeepsOneEntryPerProvisionalIdAndReadsItBack) {
    store->SaveNewChatTemprory(1, outgoing("T1", "one"));
    // A second save under the same provisional id is expected to leave the first entry as it was,
    // with text "one", and add nothing.
    store->SaveNewChatTemprory(1, outgoing("T1", "again"));
    // 9,000,000,000 does not fit in 32 bits, so reading it back whole shows the column keeps
    // 64-bit values; every other field is left at its default.
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "T2", .customerId = 9'000'000'000});
    // Clearing the log here means the count of "Load Data" lines covers only the read below.
    log.clear();

    const auto queue = store->getAllUnSendNewChats();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(linesEqualTo("Load Data"), 3u);
    // The test does not rely on the order the queue is read back in, so each entry is picked out
    // by its id.
    const NewChatMessage& first = queue[0].tempChatId == "T1" ? queue[0] : queue[1];
    const NewChatMessage& second = queue[0].tempChatId == "T1" ? queue[1] : queue[0];
    EXPECT_EQ(first.message, "one");
    EXPECT_EQ(first.id, 0);
    EXPECT_EQ(first.topicId, 7);
    EXPECT_EQ(first.voiceDuration, "0:03");
    EXPECT_EQ(first.isFromWidget, true);
    EXPECT_FALSE(first.fileUri.has_value());
    EXPECT_FALSE(first.createdOn.has_value());
    EXPECT_FALSE(first.callerAppType.has_value());
    EXPECT_EQ(second.customerId, 9'000'000'000);
    EXPECT_EQ(second.agentId, 0);
    EXPECT_EQ(second.isResolved, false);
    EXPECT_EQ(second.topicId, 0);
    EXPECT_EQ(second.voiceDuration, "");
    // Counted with raw SQL because these columns are not read back into the struct: the entry with
    // topic 7 is expected to have isReceived 0, rating 0 and an empty feedback.
    EXPECT_EQ(count("SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE WHERE topicId = '7' AND isReceived = 0 AND "
                    "rating = 0 AND feedback = ''"),
              1);
}

TEST_F(StoreTest, MessagesWithoutProvisionalIdQueueEveryTime) {
    store->SaveNewChatTemprory(1, outgoing(std::nullopt, "a"));
    store->SaveNewChatTemprory(1, outgoing(std::nullopt, "b"));
    EXPECT_EQ(store->getAllUnSendNewChats().size(), 2u);
    // Deleting by an empty id is expected to remove none of the entries that were saved with no
    // provisional id.
    store->deleteUnSendNewChatUsingTempId("");
    EXPECT_EQ(store->getAllUnSendNewChats().size(), 2u);
}

TEST_F(StoreTest, QueueEntriesAreDeletedOneByOneOrAllTogether) {
    for (const char* id : {"A", "B", "C"}) store->SaveNewChatTemprory(1, outgoing(id, id));
    EXPECT_TRUE(store->chechIfNewMessageExistWithTempId("B"));
    store->deleteUnSendNewChatUsingTempId("B");
    EXPECT_FALSE(store->chechIfNewMessageExistWithTempId("B"));
    EXPECT_EQ(store->getAllUnSendNewChats().size(), 2u);
    store->deleteUnSendNewChats();
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
}

} // namespace
