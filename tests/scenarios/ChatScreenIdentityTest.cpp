// Whose the chat is, as the host presents it: a visitor not signed in yet, the customer who signs in, another.
#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"

#include <algorithm>

namespace zorvane::testing {
namespace {

using ChatScreenIdentityTest = ChatScreenScenarioTest;

// The host presents the chat before its customer has signed in (no address), and the customer writes: the
// server refuses the text for want of an address, and it shows failed with its resend. The host then presents
// the chat with the customer's address: the text is theirs, still shown with its resend, and sent again it is
// on the screen, in the store and on the server once, and stays so through two more openings. No address
// presented after that starts clean.
TEST_F(ChatScreenIdentityTest, AVisitorWhoSignsInKeepsWhatTheyWroteAndNoAddressAfterOneStartsClean) {
    const auto host = showHost();
    const std::string text = "Written before signing in";
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
    const auto conversation = screen->conversationUuID;
    ScreenDriver(*screen).send(text);
    ASSERT_TRUE(advanceUntil(
        [&] {
            const auto shown = ScreenDriver(*screen).message(text);
            return shown && shown->canResend;
        },
        10))
        << "not shown failed";
    EXPECT_EQ(serverCount(conversation, text), 0u);

    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    EXPECT_EQ(screen->conversationUuID, conversation);
    ASSERT_TRUE(ScreenDriver(*screen).tapResend(text)) << "not shown with its resend";
    ASSERT_TRUE(advanceUntil([&] { return serverCount(conversation, text) == 1; }, 10)) << "not delivered";
    const auto customer = server->state().findByEmail(customerEmail);
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->conversationUid, conversation);
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        if (opening > 0) ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        const auto history = serverHistory();
        const auto onServer = std::find_if(history.begin(), history.end(), [&](const auto& m) { return m.content == text; });
        ASSERT_NE(onServer, history.end());
        EXPECT_TRUE(advanceUntil(
            [&] {
                const auto shown = ScreenDriver(*screen).message(text);
                return shown && (shown->delivery == DrawnMessage::Delivery::delivered ||
                                 shown->delivery == DrawnMessage::Delivery::read);
            },
            10))
            << "not shown delivered";
        EXPECT_EQ(ScreenDriver(*screen).count(text), 1u);
        const auto stored = store().getAllConversation(conversation);
        ASSERT_EQ(std::count_if(stored.begin(), stored.end(), [&](const auto& row) { return row.content == text; }), 1);
        const auto row = std::find_if(stored.begin(), stored.end(), [&](const auto& row) { return row.content == text; });
        EXPECT_EQ(row->id, onServer->id);
        EXPECT_NE(row->isFailed, true);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        EXPECT_EQ(serverCount(conversation, text), 1u);
    }

    ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
    EXPECT_NE(screen->conversationUuID, conversation);
    EXPECT_EQ(ScreenDriver(*screen).count(text), 0u) << "shown after the customer went";
    EXPECT_TRUE(store().getAllConversation(conversation).empty());
    Kestrune::shared().reset();
}

} // namespace
} // namespace zorvane::testing
