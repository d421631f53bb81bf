// Whose the chat is, as the host presents it: a visitor not signed in yet, the customer who signs in, another.
#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"
#include "store/StoreConnection.h"
#include "support/ObservedHubConnection.h"
#include "support/WriteFaults.h"

#include <algorithm>

namespace zorvane::testing {
namespace {

using ChatScreenIdentityTest = ChatScreenScenarioTest;

// Whether the screen draws the customer's `text` delivered (or read).
bool drawnDelivered(ChatViewController& screen, const std::string& text) {
    const auto shown = ScreenDriver(screen).message(text);
    return shown && (shown->delivery == DrawnMessage::Delivery::delivered ||
                     shown->delivery == DrawnMessage::Delivery::read);
}

// Whether the screen draws the customer's `text` failed, with its resend.
bool drawnFailed(ChatViewController& screen, const std::string& text) {
    const auto shown = ScreenDriver(screen).message(text);
    return shown && shown->canResend;
}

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
    ASSERT_TRUE(advanceUntil([&] { return drawnFailed(*screen, text); }, 10)) << "not shown failed";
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
        EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, text); }, 10)) << "not shown delivered";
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

// A visitor writes while the chat is away: one text queued in the store, one held in memory for want of room.
// The customer signs in, the disk still full: at the join both go out once, under the customer's address, and
// are delivered, never failed, in the customer's conversation; two more openings, with room, show each once,
// delivered, and the store and the server agree.
class ChatScreenIdentityOnAFullDiskTest : public ChatScreenIdentityTest {
  protected:
    void SetUp() override {
        ChatScreenIdentityTest::SetUp();
        // Connections opened before the faulty file system was there are opened again through it.
        StoreConnection::invalidateAll();
    }

    // The entry's screens send through connections that note each message they send.
    void noteWhatIsSent() {
        Kestrune::shared().setChatServices(
            ChatServices({.hubConnectionFactory = ObservedHubConnection::factory(
                              [sent = sent](const std::string& method, const boost::json::array& arguments) {
                                  for (auto& message : sentMessages(method, arguments))
                                      sent->push_back(std::move(message));
                              })}));
    }

    // A customer who has chatted before signs in after a visitor wrote on the device.
    void returningCustomerKeepsWhatTheyWroteAsAVisitor(bool fullAtSignIn);

    WriteFaults faults{env.documents().path().string()};
    std::shared_ptr<std::vector<SentMessage>> sent = std::make_shared<std::vector<SentMessage>>();
};

TEST_F(ChatScreenIdentityOnAFullDiskTest, WhatAVisitorWroteAwayGoesOutOnceUnderTheCustomerWhoSignsIn) {
    const auto host = showHost();
    noteWhatIsSent();
    const std::string queued = "Queued before signing in";
    const std::string held = "Held before signing in";
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
    const auto conversation = screen->conversationUuID;
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    ScreenDriver(*screen).send(queued);
    ASSERT_EQ(store().getAllUnSendNewChats().size(), 1u);
    faults.failEveryWrite(WriteFaults::Kind::full);
    ScreenDriver(*screen).send(held);
    ASSERT_EQ(store().unkeptSends().size(), 1u);
    server->setHubOutage(false);

    const auto sentOnce = [&](const std::string& text) {
        return std::ranges::count_if(*sent, [&](const SentMessage& m) { return m.text == text; }) == 1;
    };
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        if (opening == 1) faults.heal();
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        EXPECT_EQ(screen->conversationUuID, conversation);
        for (const auto& text : {queued, held}) {
            SCOPED_TRACE(text);
            EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, text); }, 10))
                << "not shown delivered";
            // Through the next flushes too, the disk still full at the first opening.
            letTimePass(25);
            EXPECT_EQ(ScreenDriver(*screen).count(text), 1u);
            EXPECT_EQ(serverCount(conversation, text), 1u);
            EXPECT_TRUE(sentOnce(text)) << "sent other than once";
            for (const auto& message : *sent)
                if (message.text == text)
                    EXPECT_EQ(message.email, customerEmail) << "sent under another address";
        }
        if (opening == 0) continue;
        const auto stored = store().getAllConversation(conversation);
        for (const auto& text : {queued, held})
            EXPECT_EQ(
                std::ranges::count_if(
                    stored, [&](const auto& row) { return row.content == text && row.isFailed != true; }),
                1)
                << text;
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    }
    const auto customer = server->state().findByEmail(customerEmail);
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->conversationUid, conversation);
    Kestrune::shared().reset();
}

// A customer who has chatted before (the server keeps their conversation) signs in after a visitor wrote on the
// device: the first page names the customer's conversation, and what the visitor wrote goes into it with them.
// It is shown there at once, failed with its resend, and stored under it; sent again, it goes out once, into that
// conversation, and stays so through two more openings. With `fullAtSignIn`, the disk is full through the customer's first opening, which cannot store the text in
// their conversation: the next opening, with room, moves it there all the same.
void ChatScreenIdentityOnAFullDiskTest::returningCustomerKeepsWhatTheyWroteAsAVisitor(bool fullAtSignIn) {
    const auto host = showHost();
    noteWhatIsSent();
    const std::string earlier = "Written last week";
    const std::string text = "Written before signing in";
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    const auto conversation = screen->conversationUuID;
    ScreenDriver(*screen).send(earlier);
    ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, earlier); }, 10));
    Kestrune::shared().logOutUser();

    ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
    ASSERT_NE(screen->conversationUuID, conversation);
    ScreenDriver(*screen).send(text);
    ASSERT_TRUE(advanceUntil([&] { return drawnFailed(*screen, text); }, 10)) << "not shown failed";

    const auto storedHere = [&] {
        const auto stored = store().getAllConversation(conversation);
        return std::ranges::count_if(stored, [&](const auto& row) { return row.content == text; });
    };
    if (fullAtSignIn) {
        faults.failEveryWrite(WriteFaults::Kind::full);
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        ASSERT_TRUE(advanceUntil([&] { return screen->conversationUuID == conversation; }, 10))
            << "the customer's conversation was not opened";
        letTimePass(3);
        faults.heal();
        screen->close();
        letTimePass(3);
    }
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    ASSERT_TRUE(advanceUntil([&] { return screen->conversationUuID == conversation; }, 10))
        << "the customer's conversation was not opened";
    ASSERT_TRUE(advanceUntil([&] { return ScreenDriver(*screen).count(earlier) == 1; }, 10));
    ASSERT_TRUE(drawnFailed(*screen, text)) << "not shown failed in the customer's conversation";
    EXPECT_EQ(ScreenDriver(*screen).count(text), 1u);
    EXPECT_EQ(storedHere(), 1) << "not stored under the customer's conversation";
    ASSERT_TRUE(ScreenDriver(*screen).tapResend(text)) << "not shown with its resend";
    ASSERT_TRUE(advanceUntil([&] { return serverCount(conversation, text) == 1; }, 10)) << "not delivered there";

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        EXPECT_EQ(screen->conversationUuID, conversation);
        EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, text); }, 10)) << "not shown delivered";
        letTimePass(5);
        EXPECT_EQ(ScreenDriver(*screen).count(text), 1u);
        EXPECT_EQ(ScreenDriver(*screen).count(earlier), 1u);
        EXPECT_EQ(storedHere(), 1);
        EXPECT_EQ(serverCount(conversation, text), 1u);
        const auto sends = std::ranges::count_if(*sent, [&](const SentMessage& m) { return m.text == text; });
        // Once by the visitor (refused), once by the resend.
        EXPECT_EQ(sends, 2) << "sent again";
    }
    Kestrune::shared().reset();
}

TEST_F(ChatScreenIdentityOnAFullDiskTest, AReturningCustomerKeepsWhatTheyWroteAsAVisitorInTheirConversation) {
    returningCustomerKeepsWhatTheyWroteAsAVisitor(false);
}

TEST_F(ChatScreenIdentityOnAFullDiskTest, AReturningCustomerWhoseFirstOpeningCouldNotStoreItKeepsItAllTheSame) {
    returningCustomerKeepsWhatTheyWroteAsAVisitor(true);
}

} // namespace
} // namespace zorvane::testing
