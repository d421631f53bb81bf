// Messages written while the connection is down reach the server before anything written after it is
// back: the queue is flushed the moment the connection opens or reconnects, not at the next tick.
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

TEST_F(ChatQueueOrderTest, WhatWasQueuedBeforeTheFirstOpenGoesOutBeforeTheJoinAndAnyNewMessage) {
    open();
    write("one", "T1");
    write("two", "T2");
    auto hub = connect();
    hub->open("CID");
    write("three", "T3");
    EXPECT_EQ(sentOrder(*hub), (std::vector<std::string>{"T1", "T2", "T3"}));
    EXPECT_EQ(hub->calls().front().method, "BulkNewChat");
}

TEST_F(ChatQueueOrderTest, AReconnectFlushesTheQueueAtOnceSoANewerMessageCannotOvertakeIt) {
    open();
    auto hub = connectAndOpen();
    hub->willReconnect();
    write("lost", "T1"); // the connection is down: queued
    hub->reconnect("CID-2");
    write("after", "T2");
    EXPECT_EQ(sentOrder(*hub), (std::vector<std::string>{"T1", "T2"}));

    // An empty queue sends nothing on a reconnect.
    store->deleteUnSendNewChats();
    hub->willReconnect();
    hub->clearCalls();
    hub->reconnect("CID-3");
    EXPECT_TRUE(hub->calls().empty());
}

} // namespace
} // namespace zorvane
