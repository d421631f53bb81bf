// The chat screen's session end to end: start-up, a message and the agent's answer, a message written
// offline, and a resolution rated on the rating screen, against the local chat server.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"

#include "chat/RateUsVC.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace zorvane::testing {
namespace {

std::string textOf(const std::weak_ptr<Label>& label) {
    auto shown = label.lock();
    return shown && shown->text() ? *shown->text() : "<none>";
}

TEST_F(ChatScreenScenarioTest, StartUpFetchesTheTokenOpensTheHubAndJoinsTheConversation) {
    auto& chat = openOnline();
    ASSERT_TRUE(isOnline());
    EXPECT_EQ(server->hubConnectionCount(), 1u);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getChatToken(), chat.tokenResult);
    EXPECT_TRUE(server->state().acceptsToken(chat.tokenResult));
    EXPECT_EQ(CustomUserDefaultChat::sheard().getsaveConnectionId(), chat.chatHubConnection->connectionId());
    EXPECT_EQ(textOf(chat.lblReconnecting), "Connected");
    EXPECT_EQ(textOf(chat.lblCompanyName), "Zorvane Support");
    EXPECT_EQ(chat.conversationUuID, firstConversationUid);
    EXPECT_TRUE(chat.conversationArrayList.empty());

    // The "Connected" banner goes after its delay on the screen's clock.
    env.advance(ChatViewController::connectedBannerDelay);
    EXPECT_TRUE(chat.uiViewReconnection.lock()->isHidden());
    // Nothing the session holds secret reached the console.
    EXPECT_FALSE(logContains(chat.tokenResult));
    EXPECT_FALSE(logContains(chat.chatHubConnection->connectionId().value_or("?")));
}

TEST_F(ChatScreenScenarioTest, AMessageGoesOutAndItsEchoReceiptTypingAndTheAgentsReplyComeBack) {
    auto& chat = openOnline();
    const auto tempChatId = send("Where is my parcel?");
    ASSERT_TRUE(row(tempChatId));
    EXPECT_EQ(row(tempChatId)->id, 0) << "provisional until the server has it";

    // The server acknowledges and echoes the message; the agent reads it, types and replies.
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 2; }));
    const auto history = serverHistory();
    ASSERT_EQ(history.size(), 2u);
    const auto& sent = history[0];
    const auto& reply = history[1];
    EXPECT_EQ(sent.tempChatId, tempChatId);
    EXPECT_EQ(sent.content, "Where is my parcel?");
    EXPECT_EQ(reply.isFromWidget, false);

    // One row per message, newest first: the reply, then the message with its server id, read by the agent.
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList[0].isSeen == true; }));
    EXPECT_EQ(screenContents(), (std::vector<std::string>{reply.content.value_or(""), "Where is my parcel?"}));
    const auto* mine = row(tempChatId);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->id, sent.id);
    EXPECT_EQ(mine->isSeen, true);
    ASSERT_FALSE(chat.conversationArrayList.empty());
    EXPECT_EQ(chat.conversationArrayList[0].id, reply.id);
    EXPECT_EQ(chat.chatTableView.lock()->numberOfRows(), 2);
    EXPECT_EQ(textOf(chat.lbl_timedetail), "typing...");
    env.advance(ChatViewController::typingResetDelay);
    EXPECT_EQ(textOf(chat.lbl_timedetail), ChatViewController::typicalReplyTimeText);

    // The screen's receipt of the reply reached the server; the store holds both rows once.
    ASSERT_TRUE(waitUntil([&] {
        const auto onServer = server->state().message(reply.id);
        return onServer && onServer->isSeen == true;
    }));
    const auto stored = store().getAllConversation(chat.conversationUuID);
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& message : history) {
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [&](const auto& r) { return r.id == message.id; }), 1)
            << message.content.value_or("");
    }
    EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), reply.id);
}

TEST_F(ChatScreenScenarioTest, AMessageWrittenWhileTheServerIsDownIsFlushedOnceAfterTheReconnect) {
    auto& chat = openOnline();
    const auto first = send("Before the outage");
    ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 2 && chat.conversationArrayList.size() == 2; }));

    stopServer();
    ASSERT_TRUE(waitUntil([&] { return textOf(chat.lblReconnecting) == "Reconnecting.."; }));
    EXPECT_FALSE(chat.uiViewReconnection.lock()->isHidden());
    const auto offline = send("Written offline");
    ASSERT_TRUE(row(offline));
    EXPECT_EQ(row(offline)->id, 0);
    const auto queued = store().getAllUnSendNewChats();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].tempChatId, offline);

    // The same server comes back (it still knows the token); the connection's retries and the screen's
    // flush run on its clock.
    ASSERT_TRUE(server->start(port).ok());
    ASSERT_TRUE(advanceUntil(
        [&] { return row(offline) && row(offline)->id != 0 && store().getAllUnSendNewChats().empty(); }, 60));
    EXPECT_EQ(textOf(chat.lblReconnecting), "Connected");

    // The agent answers the flushed message too; each message is on the server, the screen and in the
    // store exactly once.
    ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 4 && chat.conversationArrayList.size() == 4; }));
    const auto history = serverHistory();
    EXPECT_EQ(history[0].tempChatId, first);
    EXPECT_EQ(history[2].tempChatId, offline);
    EXPECT_EQ(history[2].content, "Written offline");
    ASSERT_TRUE(row(offline));
    EXPECT_EQ(row(offline)->id, history[2].id);
    std::vector<std::string> newestFirst;
    for (auto it = history.rbegin(); it != history.rend(); ++it) newestFirst.push_back(it->content.value_or(""));
    EXPECT_EQ(screenContents(), newestFirst);
    EXPECT_EQ(store().getAllConversation(chat.conversationUuID).size(), 4u);
}

// The host presents the chat for whoever is signed in to its app. Another customer presented with no log-out
// between (the app was left and started again with someone else) starts clean: the first customer's text is not
// shown to them and what they write goes into a conversation of their own, on the device and on the server. The
// same customer presented again, their address written in another case, keeps their conversation.
TEST_F(ChatScreenScenarioTest, AnotherCustomerPresentedWithoutALogOutStartsCleanAndTheSameOneKeepsTheConversation) {
    auto& entry = Kestrune::shared();
    const auto host = showHost();
    const auto presentFor = [&](const std::string& name, const std::string& email) {
        ChatScreenScenarioTest::presentFor(host, name, email);
    };
    const auto sendAndWait = [&](const std::string& text) {
        ScreenDriver(*screen).send(text);
        ASSERT_TRUE(advanceUntil([&] { return serverCount(screen->conversationUuID, text) > 0; }, 10))
            << text << " did not reach the server";
    };
    const auto serverHolds = [&](const std::string& conversationUid, const std::string& text) {
        return serverCount(conversationUid, text) > 0;
    };

    ASSERT_NO_FATAL_FAILURE(presentFor(customerName, customerEmail));
    EXPECT_EQ(screen->conversationUuID, firstConversationUid);
    ASSERT_NO_FATAL_FAILURE(sendAndWait("Mina's parcel number is 4471"));

    ASSERT_NO_FATAL_FAILURE(presentFor("Jonas Berg", "jonas@example.test"));
    const auto jonas = screen->conversationUuID;
    EXPECT_NE(jonas, firstConversationUid);
    EXPECT_EQ(ScreenDriver(*screen).count("Mina's parcel number is 4471"), 0u) << "shown to another customer";
    EXPECT_TRUE(store().getAllConversation(firstConversationUid).empty());
    ASSERT_NO_FATAL_FAILURE(sendAndWait("Jonas here"));
    const auto onServer = server->state().findByEmail("jonas@example.test");
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->conversationUid, jonas);
    EXPECT_TRUE(serverHolds(jonas, "Jonas here"));
    EXPECT_FALSE(serverHolds(firstConversationUid, "Jonas here")) << "written into the first customer's conversation";

    ASSERT_NO_FATAL_FAILURE(presentFor("Jonas Berg", "Jonas@Example.TEST"));
    EXPECT_EQ(screen->conversationUuID, jonas);
    EXPECT_EQ(ScreenDriver(*screen).count("Jonas here"), 1u);
    EXPECT_EQ(ScreenDriver(*screen).count("Mina's parcel number is 4471"), 0u);
    entry.reset();
}

TEST_F(ChatScreenScenarioTest, AResolutionAsksForARatingAndTheFeedbackReachesTheServer) {
    auto& chat = openOnline();
    ScreenDriver(chat).send("Thanks, that is all");
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 2; }));

    ASSERT_TRUE(server->resolveConversation(chat.conversationUuID).ok());
    ASSERT_TRUE(waitUntil([&] { return chat.presentedViewController() != nullptr; }));
    auto rate = std::dynamic_pointer_cast<RateUsVC>(chat.presentedViewController());
    ASSERT_TRUE(rate);
    env.advance(ViewController::transitionDuration);

    // The customer gives four stars and a line, and submits.
    rate->ratingView.lock()->touch(3.6);
    auto field = rate->txtFieldFeedback.lock();
    field->userBeginsEditing();
    field->userTypes("Quick and helpful");
    rate->buttonSubmit.lock()->simulateTap();
    env.advance(ViewController::transitionDuration);
    EXPECT_EQ(chat.presentedViewController(), nullptr);

    ASSERT_TRUE(waitUntil([&] {
        const auto history = serverHistory();
        return !history.empty() && history.back().type == "system" && history.back().rating == 4;
    }));
    EXPECT_EQ(serverHistory().back().feedback, "Quick and helpful");

    // The screen shows the resolution with the feedback given, stored once, and the session is resolved.
    ASSERT_FALSE(chat.conversationArrayList.empty());
    const auto& system = chat.conversationArrayList[0];
    EXPECT_EQ(system.type, "system");
    // The screen's own row until the server's record, which the rating's confirmation brings, takes its
    // place; the own row never stands as the last message id.
    EXPECT_TRUE(system.id == 0 || system.id == serverHistory().back().id) << system.id;
    EXPECT_EQ(system.rating, 4);
    EXPECT_EQ(system.feedback, "Quick and helpful");
    EXPECT_EQ(system.isFeedback, true);
    EXPECT_TRUE(CustomUserDefaultChat::sheard().getIsResolved());
    const auto stored = store().getAllConversation(chat.conversationUuID);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const auto& r) { return r.type == "system"; }), 1);
}

TEST_F(ChatScreenScenarioTest, ScrollingBringsTheStoredHistoryPageByPageOnceAndInOrder) {
    // The customer has talked before: 40 messages, theirs and the agent's by turns.
    const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
    ASSERT_TRUE(customer);
    for (int n = 1; n <= 40; ++n) {
        const auto text = "message " + std::to_string(n);
        if (n % 2) ASSERT_TRUE(server->state().addCustomerMessage({customer->conversationUid, text}));
        else ASSERT_TRUE(server->state().addAgentMessage({customer->conversationUid, text}));
    }
    CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);

    auto& chat = openOnline();
    ASSERT_TRUE(waitUntil([&] { return chat.totalpages > 0 && !chat.isLoading; }));
    // The messages older than the rows shown, and the rows, make the whole conversation on every page, so
    // that a host numbering rows by the conversation keeps each number with its message.
    const auto wholeConversation = [&] {
        return chat.olderMessagesNotShown().value_or(-1) +
               static_cast<std::int64_t>(chat.conversationArrayList.size());
    };
    EXPECT_GT(chat.olderMessagesNotShown().value_or(0), 0);
    EXPECT_EQ(wholeConversation(), 40);
    // Each time the oldest row comes into view the next page is asked for; bounded by the page count.
    for (int page = 0; page < 5 && chat.conversationArrayList.size() < 40; ++page) {
        chat.willDisplay(*chat.chatTableView.lock(), *std::make_shared<TableViewCell>(),
                         IndexPath(static_cast<int>(chat.conversationArrayList.size()) - 1, 0));
        ASSERT_TRUE(waitUntil([&] { return !chat.isLoading; }));
        EXPECT_EQ(wholeConversation(), 40) << "page " << page;
    }
    EXPECT_EQ(chat.olderMessagesNotShown(), 0);

    std::vector<std::string> expected;
    for (int n = 40; n >= 1; --n) expected.push_back("message " + std::to_string(n));
    EXPECT_EQ(screenContents(), expected);
    EXPECT_EQ(chat.pageNumber, chat.totalpages);
    EXPECT_EQ(store().getAllConversation(chat.conversationUuID).size(), 40u);
    // Every agent message shown was acknowledged to the server.
    ASSERT_TRUE(waitUntil([&] {
        const auto history = serverHistory();
        return std::all_of(history.begin(), history.end(),
                           [](const auto& m) { return m.isFromWidget == true || m.isSeen == true; });
    }));
}

// The standard organisation: weekday hours (the test clock's evening is outside them) and three topics.
class ChatScreenTopicsScenarioTest : public ChatScreenScenarioTest {
  protected:
    chatserver::ChatSeed serverSeed() const override { return chatserver::ChatSeed::standard(); }
};

TEST_F(ChatScreenTopicsScenarioTest, OutsideTheHoursTheWelcomeAndTopicsShowAndAChoiceOpensTheConversation) {
    const auto seed = chatserver::ChatSeed::standard();
    // The customer's last conversation was resolved: the next one starts with a topic.
    const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
    ASSERT_TRUE(customer);
    ASSERT_TRUE(server->resolveConversation(customer->conversationUid).ok());
    CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
    auto& chat = openOnline();
    ASSERT_TRUE(waitUntil([&] { return !chat.topicsArrayList.empty(); }));
    env.runUntilIdle();
    EXPECT_EQ(chat.businessHoursMessage, seed.outsideHoursMessage);
    EXPECT_FALSE(chat.isOnline);
    // The greeting stands where the store lists it: by the device's time, which in this test is behind the
    // server's, below the last conversation's resolution.
    const auto& shown = chat.conversationArrayList;
    const auto greeting = std::find_if(
        shown.begin(), shown.end(), [&](const auto& row) { return row.content == seed.outsideHoursMessage; });
    ASSERT_NE(greeting, shown.end());
    EXPECT_EQ(greeting->isFromWidget, false);
    expectShownInStoreOrder();
    EXPECT_FALSE(chat.uiViewTopics.lock()->isHidden());
    auto topics = chat.uiCvTopics.lock();
    ASSERT_EQ(topics->numberOfItems(0), static_cast<int>(seed.topics.size()));

    // The customer picks the first topic: the welcome text goes out and the server opens the conversation.
    chat.didSelectItem(*topics, IndexPath(0, 0));
    ASSERT_TRUE(advanceUntil([&] { return !serverHistory().empty(); }, 5));
    ASSERT_TRUE(advanceUntil([&] {
        const auto history = serverHistory();
        return std::any_of(history.begin(), history.end(),
                           [&](const auto& m) { return m.content == seed.outsideHoursMessage; });
    }, 5));
    // The welcome row on the screen is the server's message now, shown once.
    const auto contents = screenContents();
    EXPECT_EQ(std::count(contents.begin(), contents.end(), seed.outsideHoursMessage), 1);
}

// The settings still hold a caption (its removal waited on a full disk and a kill came): the greeting that goes
// out with a topic chosen outside the hours, the topic's texts and a text typed after carry none, on the screen,
// in the store and at the server, at this opening and the next.
TEST_F(ChatScreenTopicsScenarioTest, NoTextOrGreetingCarriesACaptionLeftInTheSettings) {
    const auto seed = chatserver::ChatSeed::standard();
    const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
    ASSERT_TRUE(customer);
    ASSERT_TRUE(server->resolveConversation(customer->conversationUid).ok());
    CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
    UserDefaults::standard().set(std::string("Caption of an earlier photo"), CustomUserDefaultChat::pendingCaptionKey);
    auto& chat = openOnline();
    ASSERT_TRUE(waitUntil([&] { return !chat.topicsArrayList.empty(); }));
    env.runUntilIdle();
    const auto onServer = [&](const std::string& content) {
        const auto history = serverHistory();
        return std::ranges::find_if(history, [&](const auto& m) { return m.content == content; }) != history.end();
    };
    chat.didSelectItem(*chat.uiCvTopics.lock(), IndexPath(0, 0));
    ASSERT_TRUE(advanceUntil([&] { return onServer(seed.outsideHoursMessage); }, 5)) << "the greeting did not go";
    const std::string text = "A text of its own";
    ScreenDriver(chat).send(text);
    ASSERT_TRUE(advanceUntil([&] { return onServer(text); }, 5)) << "the text did not go";
    letTimePass(2);
    const auto expectNoCaption = [&](const std::vector<ConversationsByUUID>& rows, const char* where) {
        std::size_t seen = 0;
        for (const auto& row : rows) {
            seen += row.content == text || row.content == seed.outsideHoursMessage;
            EXPECT_EQ(row.caption.value_or(""), "") << where << ": " << row.content.value_or("");
        }
        EXPECT_EQ(seen, 2u) << where;
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        if (opening > 0) reopen();
        expectNoCaption({screen->conversationArrayList.begin(), screen->conversationArrayList.end()}, "screen");
        expectNoCaption(store().getAllConversation(screen->conversationUuID), "store");
        expectNoCaption(serverHistory(), "server");
    }
}

} // namespace
} // namespace zorvane::testing
