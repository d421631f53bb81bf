// Messages written while the connection is down reach the server before anything written after it is
// back: the connection's join goes first, and the queue follows the moment the join completes, before any
// newer message; what is written while the join runs waits in the queue behind the older messages.
#include "ChatScreenFixture.h"

#include <boost/json/parse.hpp>

namespace zorvane {
namespace {

using testing::ChatScreenTest;

// The provisional ids a call carries: the list of a "BulkNewChat", the one message of a "NewChat".
std::vector<std::string> tempChatIdsOf(const testing::RecordingHubConnection::Call& call) {
    const auto arguments = boost::json::parse(call.arguments).as_array();
    std::vector<std::string> ids;
    if (call.method == "BulkNewChat") {
        for (const auto& message : arguments[0].as_array())
            ids.push_back(std::string(message.as_object().at("tempChatId").as_string()));
    } else if (call.method == "NewChat") {
        ids.push_back(std::string(arguments[0].as_object().at("tempChatId").as_string()));
    }
    return ids;
}

// The connection ids the messages of a "BulkNewChat" carry.
std::vector<std::string> connectionIdsOf(const testing::RecordingHubConnection::Call& call) {
    const auto arguments = boost::json::parse(call.arguments).as_array();
    std::vector<std::string> ids;
    for (const auto& message : arguments[0].as_array())
        ids.push_back(std::string(message.as_object().at("connectionId").as_string()));
    return ids;
}

// What the server is sent, message by message, in order (joins and the like left out).
std::vector<std::string> sentOrder(const testing::RecordingHubConnection& hub) {
    std::vector<std::string> order;
    for (const auto& call : hub.calls())
        for (auto& id : tempChatIdsOf(call)) order.push_back(std::move(id));
    return order;
}

class ChatQueueOrderTest : public ChatScreenTest {
  protected:
    void write(const std::string& text, const std::string& tempChatId) {
        screen->sendNewChat("text", text, {}, tempChatId, screen->conversationUuID, screen->channelId,
                            screen->fcmtoken, true);
    }
};

TEST_F(ChatQueueOrderTest, TheJoinGoesFirstThenTheQueueThenWhatWasWrittenMeanwhileThenNewMessages) {
    open();
    write("one", "T1");
    write("two", "T2");
    auto hub = connect();
    hub->open("CID");
    write("three", "T3"); // the join has not completed: queued behind the others
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_EQ(hub->calls().front().method, "CustomerJoinedFromMobile");

    ASSERT_TRUE(hub->completeInvocation());
    ASSERT_EQ(hub->calls().size(), 2u);
    EXPECT_EQ(hub->calls()[1].method, "BulkNewChat");
    EXPECT_EQ(connectionIdsOf(hub->calls()[1]), (std::vector<std::string>{"CID", "CID", "CID"}))
        << "queued messages go out under the connection they are sent on";
    write("four", "T4");
    EXPECT_EQ(sentOrder(*hub), (std::vector<std::string>{"T1", "T2", "T3", "T4"}));
    EXPECT_EQ(hub->calls().back().method, "NewChat");
}

TEST_F(ChatQueueOrderTest, AReconnectFlushesTheQueueOnceTheRejoinCompletesSoANewerMessageCannotOvertakeIt) {
    open();
    auto hub = connectAndOpen();
    hub->willReconnect();
    write("lost", "T1"); // the connection is down: queued
    hub->reconnect("CID-2");
    write("after", "T2"); // before the rejoin completes: queued behind the first
    EXPECT_TRUE(sentOrder(*hub).empty());
    env.advance(ChatViewController::rejoinDelay);
    ASSERT_TRUE(hub->completeInvocation());
    EXPECT_EQ(sentOrder(*hub), (std::vector<std::string>{"T1", "T2"}));
    ASSERT_EQ(hub->calls().back().method, "BulkNewChat");
    EXPECT_EQ(connectionIdsOf(hub->calls().back()), (std::vector<std::string>{"CID-2", "CID-2"}));

    // An empty queue sends nothing on a reconnect.
    store->deleteUnSendNewChats();
    hub->willReconnect();
    hub->reconnect("CID-3");
    hub->clearCalls();
    env.advance(ChatViewController::rejoinDelay);
    ASSERT_TRUE(hub->completeInvocation());
    for (const auto& call : hub->calls()) EXPECT_NE(call.method, "BulkNewChat");
}

} // namespace
} // namespace zorvane
