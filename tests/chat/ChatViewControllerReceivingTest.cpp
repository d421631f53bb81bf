#include "ChatScreenFixture.h"

#include "records/RecieveMessage.h"

namespace zorvane {
namespace {

using testing::ChatScreenTest;

class ChatReceivingTest : public ChatScreenTest {
  protected:
    std::vector<ConversationsByUUID> stored() { return store->getAllConversation("CONV"); }
};

TEST_F(ChatReceivingTest, TheEchoReplacesTheProvisionalRowInPlaceAndLeavesTheQueue) {
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.sendNewChat("text", "hello", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "later", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    hub->clearCalls();
    hub->receive("ReceiveMessage", R"({"id":301,"tempChatId":"T1","content":"hello","type":"text",
        "conversationUid":"CONV","isFromWidget":true})");

    EXPECT_EQ(rowContents(), (std::vector<std::string>{"later", "hello"}));
    const auto& echoed = chat.conversationArrayList[1];
    EXPECT_EQ(echoed.id, 301);
    EXPECT_EQ(echoed.isUpdateStatus, true);
    EXPECT_EQ(echoed.tempChatId, "T1");
    EXPECT_EQ(store->getAllUnSendNewChats().size(), 1u);
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == 301; }), 1);
    EXPECT_TRUE(hub->callTexts().empty()); // the customer's own message gets no receipt
}

TEST_F(ChatReceivingTest, AnAgentsReplyGoesOnTopAndIsMarkedSeenOnceItsReceiptHasGoneOut) {
    auto& chat = open();
    auto hub = connectAndOpen();
    hub->receive("ReceiveMessage", R"({"id":88,"content":"Hi, how can I help?","type":"text",
        "conversationUid":"CONV","isFromWidget":false})");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"Hi, how can I help?"}));
    EXPECT_EQ(hub->callTexts(), (std::vector<std::string>{
                                    R"(send ReadReceipt [{"conversationUId":"CONV","id":12,"conversationDetailId":88,)"
                                    R"("isSeen":true,"callerAppType":5}])"}));
    EXPECT_EQ(chat.conversationArrayList[0].isSeen, true);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].isSeen, true);
}

TEST_F(ChatReceivingTest, WithoutAConnectionTheReceiptStaysToBeSentAndTheRowUnseen) {
    auto& chat = open();
    RecieveMessage message{.id = 90, .content = "Are you there?", .type = "text", .conversationUid = "CONV",
                           .isFromWidget = false};
    NotificationCenter::defaultCenter().post("callReceiveMessageInBG", {}, UserInfo{{"Message", message}});
    ASSERT_EQ(rowContents(), (std::vector<std::string>{"Are you there?"}));
    EXPECT_NE(chat.conversationArrayList[0].isSeen, true);
}

TEST_F(ChatReceivingTest, MessagesThatAreNotShownAreNotShown) {
    auto& chat = open();
    auto hub = connectAndOpen();
    hub->receive("ReceiveMessage", R"({"id":5,"content":"elsewhere","type":"text","conversationUid":"OTHER"})");
    hub->receive("ReceiveMessage", R"({"content":"no conversation","type":"text"})");
    EXPECT_TRUE(hub->callTexts().empty());

    hub->receive("ReceiveMessage", R"({"id":6,"content":"We are online","type":"text","conversationUid":"CONV"})");
    EXPECT_EQ(hub->calls().size(), 1u); // acknowledged all the same
    EXPECT_EQ(hub->calls()[0].method, "ReadReceipt");

    hub->receive("ReceiveMessage", R"({"id":7,"tempChatId":"W1","content":"Welcome","type":"welcomeMessage",
        "conversationUid":"CONV"})");
    EXPECT_TRUE(chat.conversationArrayList.empty());
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].content, "Welcome");
}

TEST_F(ChatReceivingTest, OnlyTheEchoOfAFileMessageSettlesItsOwnAttachments) {
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.uploadFilesData = {{.documentName = "a.png", .tempChatId = "F1"}, {.documentName = "b.png", .tempChatId = "F2"}};
    chat.fileUploadArrayList = {{.tempChatID = "F1"}, {.tempChatID = "F2"}};
    hub->receive("ReceiveMessage", R"({"id":40,"content":"reply","type":"text","conversationUid":"CONV"})");
    EXPECT_EQ(chat.uploadFilesData.size(), 2u);
    hub->receive("ReceiveMessage", R"({"id":41,"tempChatId":"F1","content":"a.png","type":"file",
        "conversationUid":"CONV","isFromWidget":true})");
    ASSERT_EQ(chat.uploadFilesData.size(), 1u);
    EXPECT_EQ(chat.uploadFilesData[0].tempChatId, "F2");
    ASSERT_EQ(chat.fileUploadArrayList.size(), 1u);
    EXPECT_EQ(chat.fileUploadArrayList[0].tempChatID, "F2");
}

} // namespace
} // namespace zorvane
