/*
 * Checks that the chat screen sends one IndicateTyping hub call for each edit the customer makes
 * in the message field once a hub connection exists, and none for text set by code or typed before
 * connecting. A second test checks that an unknown customer is sent with id 0 and that a closed
 * screen sends nothing.
 */
#include "ChatScreenFixture.h"

#include "platform/ui/TextView.h"

namespace zorvane {
namespace {

using testing::ChatScreenTest;

TEST_F(ChatScreenTest, EveryChangeOfTheInputSendsOneTypingNotice) {
    auto& chat = open();
    auto input = chat.msgTextField.lock();
    ASSERT_TRUE(input);
    input->userTypes("h"); // no connection yet: nothing to send it on, nothing breaks
    auto hub = connectAndOpen();
    input->userTypes("i");
    input->userDeletesBackward();
    input->setText("set by code"); // not the customer's typing
    const std::string notice =
        R"(invoke IndicateTyping [{"conversationUId":"CONV","name":"Ayla","id":12,"callerAppType":5},true])";
    // Two notices, for the typed "i" and the backward delete; neither "h" nor setText adds one.
    EXPECT_EQ(hub->callTexts(), (std::vector<std::string>{notice, notice}));
}

TEST_F(ChatScreenTest, ATypingNoticeBeforeTheCustomerIsKnownCarriesIdZero) {
    CustomUserDefaultChat::sheard().saveCustomerId(std::nullopt);
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.typingIndicatorRequest();
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_NE(hub->calls()[0].arguments.find(R"("id":0,)"), std::string::npos);
    chat.close();
    chat.typingIndicatorRequest();
    EXPECT_EQ(hub->calls().size(), 1u);
}

} // namespace
} // namespace zorvane
