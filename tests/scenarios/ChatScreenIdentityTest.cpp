// Whose the chat is, as the host presents it: a visitor not signed in yet, the customer who signs in, another.
#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"
#include "store/StoreConnection.h"
#include "support/ObservedHubConnection.h"
#include "support/WriteFaults.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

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

// Sign-ins after a visitor wrote on the device, the disk full at some step or not; what the widget sends is
// noted.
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

    // A customer who has chatted before (the server keeps their conversation, `earlier` in it, and names it
    // in `conversation`) logs out, and a visitor opens the chat on the device; what the widget sends is
    // noted.
    void aVisitorAfterAReturningCustomer(const std::shared_ptr<ViewController>& host,
                                         std::string& conversation) {
        noteWhatIsSent();
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        conversation = screen->conversationUuID;
        ScreenDriver(*screen).send(earlier);
        ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, earlier); }, 10));
        Kestrune::shared().logOutUser();
        ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
        ASSERT_NE(screen->conversationUuID, conversation);
    }

    // The host presents the chat for the customer who has chatted before, and their first page opens their
    // `conversation`.
    void presentTheReturningCustomer(const std::shared_ptr<ViewController>& host,
                                     const std::string& conversation) {
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        ASSERT_TRUE(advanceUntil([&] { return screen->conversationUuID == conversation; }, 10))
            << "the customer's conversation was not opened";
    }

    // The rows reading `text` the store keeps under `conversation`.
    std::vector<ConversationsByUUID> storedIn(const std::string& conversation, const std::string& text) {
        auto rows = store().getAllConversation(conversation);
        std::erase_if(rows, [&](const auto& row) { return row.content != text; });
        return rows;
    }

    // Each of `texts` is shown delivered and, after `seconds` more, once; it is stored under `conversation`
    // once, not failed, and the server holds it there once.
    void expectDeliveredOnceIn(const std::string& conversation, const std::vector<std::string>& texts,
                               int seconds) {
        for (const auto& text : texts)
            EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, text); }, 10))
                << text << ": not shown delivered";
        letTimePass(seconds);
        for (const auto& text : texts) {
            SCOPED_TRACE(text);
            EXPECT_EQ(ScreenDriver(*screen).count(text), 1u);
            const auto stored = storedIn(conversation, text);
            EXPECT_EQ(stored.size(), 1u) << "not stored under the customer's conversation once";
            for (const auto& row : stored)
                EXPECT_NE(row.isFailed, true);
            EXPECT_EQ(serverCount(conversation, text), 1u);
        }
    }

    // `text` went out once under the customer's address, naming `into` when it is given, besides the
    // `refused` times it went out under none (a visitor's, which the server refuses).
    void expectSentOnce(const std::string& text, const std::optional<std::string>& into,
                        std::size_t refused = 0) {
        std::vector<SentMessage> sends;
        std::ranges::copy_if(*sent, std::back_inserter(sends),
                             [&](const SentMessage& m) { return m.text == text; });
        EXPECT_EQ(sends.size(), refused + 1) << text << ": sent other than once";
        const auto theCustomers = [](const SentMessage& m) { return m.email == customerEmail; };
        EXPECT_EQ(std::ranges::count_if(sends, theCustomers), 1)
            << text << ": not once under the customer's address";
        for (const auto& send : sends)
            if (into && theCustomers(send))
                EXPECT_EQ(send.conversationUid, *into) << text << ": sent naming another conversation";
    }

    // A customer who has chatted before signs in after a visitor wrote on the device.
    void returningCustomerKeepsWhatTheyWroteAsAVisitor(bool fullAtSignIn);
    void whatAVisitorWroteAwayGoesIntoTheReturningCustomersConversation(bool fullDisk);
    // Whether the disk is full when the acknowledgement of the customer's first text comes, and still when
    // the first page comes.
    struct DiskBeforeThePage {
        bool fullAtTheAcknowledgement = false;
        bool fullAtThePage = false;
    };
    void aReturningCustomerWhoWritesBeforeTheFirstPageKeepsWhatTheyWroteAsAVisitor(DiskBeforeThePage disk);

    // What the returning customer wrote the last time they chatted.
    const std::string earlier = "Written last week";
    WriteFaults faults{env.documents().path().string()};
    std::shared_ptr<std::vector<SentMessage>> sent = std::make_shared<std::vector<SentMessage>>();
};

// A visitor writes while the chat is away: one text queued in the store, one held in memory for want of room.
// The customer signs in, the disk still full: at the join both go out once, under the customer's address, and
// are delivered, never failed, in the customer's conversation; two more openings, with room, show each once,
// delivered, and the store and the server agree.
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
            expectSentOnce(text, conversation);
        }
        if (opening == 0) continue;
        for (const auto& text : {queued, held}) {
            const auto stored = storedIn(conversation, text);
            EXPECT_EQ(std::ranges::count_if(stored, [](const auto& row) { return row.isFailed != true; }), 1)
                << text;
        }
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    }
    const auto customer = server->state().findByEmail(customerEmail);
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->conversationUid, conversation);
    Kestrune::shared().reset();
}

// A customer who has chatted before (the server keeps their conversation) signs in after a visitor wrote on
// the device: the first page names the customer's conversation, and what the visitor wrote goes into it with
// them. It is shown there at once, failed with its resend, and stored under it; sent again, it goes out once,
// into that conversation, and stays so through two more openings. With `fullAtSignIn`, the disk is full
// through the customer's first opening, which cannot store the text in their conversation: the next opening,
// with room, moves it there all the same.
void ChatScreenIdentityOnAFullDiskTest::returningCustomerKeepsWhatTheyWroteAsAVisitor(bool fullAtSignIn) {
    const auto host = showHost();
    const std::string text = "Written before signing in";
    std::string conversation;
    ASSERT_NO_FATAL_FAILURE(aVisitorAfterAReturningCustomer(host, conversation));
    ScreenDriver(*screen).send(text);
    ASSERT_TRUE(advanceUntil([&] { return drawnFailed(*screen, text); }, 10)) << "not shown failed";

    if (fullAtSignIn) {
        faults.failEveryWrite(WriteFaults::Kind::full);
        ASSERT_NO_FATAL_FAILURE(presentTheReturningCustomer(host, conversation));
        letTimePass(3);
        faults.heal();
        screen->close();
        letTimePass(3);
    }
    ASSERT_NO_FATAL_FAILURE(presentTheReturningCustomer(host, conversation));
    ASSERT_TRUE(advanceUntil([&] { return ScreenDriver(*screen).count(earlier) == 1; }, 10));
    ASSERT_TRUE(drawnFailed(*screen, text)) << "not shown failed in the customer's conversation";
    EXPECT_EQ(ScreenDriver(*screen).count(text), 1u);
    EXPECT_EQ(storedIn(conversation, text).size(), 1u) << "not stored under the customer's conversation";
    ASSERT_TRUE(ScreenDriver(*screen).tapResend(text)) << "not shown with its resend";
    // Until the screen has the server's answer, not only until the server holds it: a screen opened before the
    // answer came would rightly send the text again, the server's answer being all that says it arrived.
    ASSERT_TRUE(advanceUntil([&] { return serverCount(conversation, text) == 1 && drawnDelivered(*screen, text); },
                             10))
        << "not delivered there";

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        EXPECT_EQ(screen->conversationUuID, conversation);
        expectDeliveredOnceIn(conversation, {text, earlier}, 5);
        // Once by the visitor (refused), once by the resend.
        expectSentOnce(text, conversation, 1);
    }
    Kestrune::shared().reset();
}

TEST_F(ChatScreenIdentityOnAFullDiskTest, AReturningCustomerKeepsWhatTheyWroteAsAVisitorInTheirConversation) {
    returningCustomerKeepsWhatTheyWroteAsAVisitor(false);
}

TEST_F(ChatScreenIdentityOnAFullDiskTest, AReturningCustomerWhoseFirstOpeningCouldNotStoreItKeepsItAllTheSame) {
    returningCustomerKeepsWhatTheyWroteAsAVisitor(true);
}

// A visitor writes while the chat is away: the text is queued, or, with `fullDisk`, held in memory for want
// of room, the disk full until it has gone out. A customer who has chatted before signs in, and their first
// page names their conversation before the join lets the text go: it is shown there at once, goes out once,
// under the customer's address and naming their conversation, and is delivered; two more openings, with room,
// show it there once, stored under it, as the server holds it.
void ChatScreenIdentityOnAFullDiskTest::whatAVisitorWroteAwayGoesIntoTheReturningCustomersConversation(
    bool fullDisk) {
    const auto host = showHost();
    const std::string text = "Written away before signing in";
    std::string conversation;
    ASSERT_NO_FATAL_FAILURE(aVisitorAfterAReturningCustomer(host, conversation));
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    if (fullDisk) faults.failEveryWrite(WriteFaults::Kind::full);
    ScreenDriver(*screen).send(text);
    if (fullDisk)
        ASSERT_EQ(store().unkeptSends().size(), 1u);
    else
        ASSERT_EQ(store().getAllUnSendNewChats().size(), 1u);

    // The join, which lets the text go, waits until the first page has named the customer's conversation.
    server->state().messageFaults().hold("CustomerJoinedFromMobile");
    server->setHubOutage(false);
    ASSERT_NO_FATAL_FAILURE(presentWithoutWaiting(host, customerName, customerEmail));
    ASSERT_TRUE(
        advanceUntil([&] { return screen->conversationUuID == conversation && !screen->isLoading; }, 10))
        << "the first page did not name the customer's conversation";
    ASSERT_TRUE(advanceUntil([&] { return server->hub().heldCount() == 1; }, 10)) << "no join";
    EXPECT_EQ(ScreenDriver(*screen).count(text), 1u) << "not shown in the customer's conversation";
    EXPECT_EQ(server->hub().releaseHeld("CustomerJoinedFromMobile"), 1u);
    EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, text); }, 10)) << "not shown delivered";
    // Through the next flushes too.
    letTimePass(25);
    EXPECT_EQ(ScreenDriver(*screen).count(text), 1u);
    expectSentOnce(text, conversation);
    faults.heal();

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        ASSERT_NO_FATAL_FAILURE(presentTheReturningCustomer(host, conversation));
        expectDeliveredOnceIn(conversation, {text, earlier}, 5);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        expectSentOnce(text, conversation);
    }
    Kestrune::shared().reset();
}

TEST_F(ChatScreenIdentityOnAFullDiskTest,
       WhatAVisitorQueuedGoesIntoTheConversationOfTheReturningCustomerWhoSignsIn) {
    whatAVisitorWroteAwayGoesIntoTheReturningCustomersConversation(false);
}

TEST_F(ChatScreenIdentityOnAFullDiskTest,
       WhatAVisitorHeldOnAFullDiskGoesIntoTheConversationOfTheReturningCustomer) {
    whatAVisitorWroteAwayGoesIntoTheReturningCustomersConversation(true);
}

// A visitor's text, refused for want of an address, is shown failed with its resend. A customer who has
// chatted before signs in and writes before their first page has answered: the acknowledgement of their text
// names their conversation first, and what the visitor wrote goes into it with them, at once, or, on a full
// disk, with the page stored once there is room (the next opening, when the page came on a full disk too).
// The next openings show both texts once in the customer's conversation; the visitor's, sent again, goes out
// once, naming it, and both are stored there once, as the server holds them.
void ChatScreenIdentityOnAFullDiskTest::
    aReturningCustomerWhoWritesBeforeTheFirstPageKeepsWhatTheyWroteAsAVisitor(DiskBeforeThePage disk) {
    const auto host = showHost();
    const std::string visitors = "Written before signing in";
    const std::string own = "Written before the page came";
    std::string conversation;
    ASSERT_NO_FATAL_FAILURE(aVisitorAfterAReturningCustomer(host, conversation));
    ScreenDriver(*screen).send(visitors);
    ASSERT_TRUE(advanceUntil([&] { return drawnFailed(*screen, visitors); }, 10)) << "not shown failed";

    const std::string pageOne = "/api/Chat/GetCustomerConversationsByEmail";
    server->router().holdPath(pageOne);
    if (disk.fullAtTheAcknowledgement) faults.failEveryWrite(WriteFaults::Kind::full);
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    ASSERT_EQ(server->router().parkedCount(), 1u) << "the first page was not waiting";
    ScreenDriver(*screen).send(own);
    ASSERT_TRUE(advanceUntil([&] { return screen->conversationUuID == conversation; }, 10))
        << "the acknowledgement did not name the customer's conversation";
    EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(*screen, own); }, 10)) << "not shown delivered";
    EXPECT_TRUE(drawnFailed(*screen, visitors)) << "not shown failed";
    // With room, the move does not wait for the page: until it comes, anything that reads the store for the
    // customer's conversation finds them.
    // A customer who leaves and comes back before it comes opens the conversation the texts went to; on a
    // full disk the one they are still stored in.
    if (!disk.fullAtTheAcknowledgement)
        for (const auto& text : {visitors, own})
            EXPECT_EQ(storedIn(conversation, text).size(), 1u)
                << text << ": not stored under the customer's conversation when the acknowledgement named it";
    EXPECT_EQ(CustomUserDefaultChat::sheard().getConversationUuID() == conversation,
              !disk.fullAtTheAcknowledgement)
        << "the next opening would open another conversation than the one the texts are stored in";
    if (!disk.fullAtThePage) faults.heal();
    EXPECT_EQ(server->router().releasePath(pageOne), 1u);
    ASSERT_TRUE(advanceUntil([&] { return !screen->isLoading && screen->totalpages > 0; }, 10))
        << "no first page";
    letTimePass(3);
    for (const auto& text : {visitors, own, earlier})
        EXPECT_EQ(ScreenDriver(*screen).count(text), 1u) << text;
    if (!disk.fullAtThePage)
        for (const auto& text : {visitors, own})
            EXPECT_EQ(storedIn(conversation, text).size(), 1u)
                << text << ": not stored under the customer's conversation";
    faults.heal();

    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        ASSERT_NO_FATAL_FAILURE(presentTheReturningCustomer(host, conversation));
        if (opening == 0) {
            ASSERT_TRUE(advanceUntil([&] { return drawnFailed(*screen, visitors); }, 10))
                << "not shown failed in the customer's conversation";
            ASSERT_TRUE(ScreenDriver(*screen).tapResend(visitors)) << "not shown with its resend";
        }
        expectDeliveredOnceIn(conversation, {visitors, own, earlier}, 5);
        // The visitor's once by the visitor (refused), once by the resend; the customer's before the page
        // named their conversation, so naming the one the screen opened.
        expectSentOnce(visitors, conversation, 1);
        expectSentOnce(own, std::nullopt);
    }
    Kestrune::shared().reset();
}

TEST_F(ChatScreenIdentityOnAFullDiskTest,
       AReturningCustomerWhoWritesBeforeTheFirstPageKeepsWhatTheyWroteAsAVisitor) {
    aReturningCustomerWhoWritesBeforeTheFirstPageKeepsWhatTheyWroteAsAVisitor({});
}

TEST_F(ChatScreenIdentityOnAFullDiskTest,
       AReturningCustomerWhoWritesBeforeTheFirstPageOnAFullDiskKeepsItWithThePage) {
    aReturningCustomerWhoWritesBeforeTheFirstPageKeepsWhatTheyWroteAsAVisitor(
        {.fullAtTheAcknowledgement = true});
}

TEST_F(ChatScreenIdentityOnAFullDiskTest,
       AReturningCustomerWhoWritesBeforeTheFirstPageOnAFullDiskKeepsItAtTheNextOpening) {
    aReturningCustomerWhoWritesBeforeTheFirstPageKeepsWhatTheyWroteAsAVisitor(
        {.fullAtTheAcknowledgement = true, .fullAtThePage = true});
}

} // namespace
} // namespace zorvane::testing
