// A widget that ended after sending a message and before storing the server's acknowledgement sends it
// again, from a new connection, in the flush of its unsent queue: the server answers with the row it
// already has and keeps the message once, and its record of what was sent counts both sends.

#include "HubFixture.h"

#include "records/ConversationsByUUID.h"

#include <gtest/gtest.h>

namespace zorvane::chatserver::test {
namespace {

using boost::json::array;

class ChatHubResendTest : public HubFixture {};

TEST_F(ChatHubResendTest, AMessageSentAgainInTheQueueFlushFromANewConnectionIsKeptOnce) {
    constexpr const char* email = "resend@example.test";
    std::int64_t firstId = 0;
    {
        auto before = connected();
        ASSERT_TRUE(before->invoke("NewChat", array{newChat(email, "r-1", "first"), true}));
        const auto ack = before->waitForCall("NewChatReceiver");
        ASSERT_TRUE(ack);
        firstId = ack->at("id").as_int64();
    } // the process ends here: the acknowledgement never reached its store

    auto after = connected();
    const array queue{newChat(email, "r-1", "first"), newChat(email, "r-2", "second")};
    ASSERT_TRUE(after->invoke("BulkNewChat", array{boost::json::value(queue)}));
    const auto reply = after->waitForCall("BulkNewChatListener");
    ASSERT_TRUE(reply);
    const auto bulk = json::decodeValue<BulkConversationModel>(*reply);
    ASSERT_TRUE(bulk.ok()) << bulk.error().description();
    ASSERT_EQ(bulk->conversationVMList.size(), 2u);
    EXPECT_EQ(bulk->conversationVMList[0].id, firstId);
    EXPECT_EQ(bulk->conversationVMList[0].tempChatId, "r-1");
    EXPECT_GT(bulk->conversationVMList[1].id, firstId);

    const auto rows = history(email);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].tempChatId, "r-1"); // newest first
    EXPECT_EQ(rows[1].id, firstId);
    EXPECT_EQ(rows[0].tempChatId, "r-2");
    // The record of what was sent has the repeat the rows fold away.
    const auto& sent = server->state().sendsReceived();
    EXPECT_EQ(sent.hubSends("r-1"), 2u);
    EXPECT_EQ(sent.hubSends("r-2"), 1u);
}

} // namespace
} // namespace zorvane::chatserver::test
