// What the screen must not miss when the hub comes and goes: an agent's reply sent while the connection
// was down arrives with the sync after the reconnect, whatever the flush of a queued text stored first;
// and the agent messages that history page 1 shows before the connection opens are acknowledged once
// it opens, once each; a history page past the reply limit is refused and the rows shown stay. Each
// case ends by comparing the drawn table, the store and the server.

#include "scenarios/ChatScreenScenarioFixture.h"

#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

namespace zorvane::testing {
namespace {

class ChatScreenSyncTest : public ChatScreenScenarioTest {
  protected:
    // The customer types `text` into the composer and taps Send.
    void typeAndSend(const std::string& text) {
        auto input = screen->msgTextField.lock();
        ASSERT_TRUE(input);
        input->userTypes(text);
        auto button = screen->sendButton.lock();
        ASSERT_TRUE(button);
        button->simulateTap();
    }

    // The message texts the table draws, row 0 (the newest) first.
    std::vector<std::string> drawnMessages() const {
        std::vector<std::string> drawn;
        auto table = screen->chatTableView.lock();
        if (!table) return drawn;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            const auto cell = table->cellForRow(IndexPath(row, 0));
            std::shared_ptr<Label> label;
            if (auto* mine = dynamic_cast<ConversationLoginUserTableViewCell*>(cell.get())) label = mine->lblMessage.lock();
            if (auto* theirs = dynamic_cast<ConversationTableViewCellNoLoginUser*>(cell.get()))
                label = theirs->lblMessage.lock();
            drawn.push_back(label && label->text() ? *label->text() : "<not drawn>");
        }
        return drawn;
    }

    // The server's history of the conversation, newest first, as the screen lists it.
    std::vector<std::string> serverContentsNewestFirst() {
        std::vector<std::string> contents;
        const auto history = serverHistory();
        for (auto it = history.rbegin(); it != history.rend(); ++it) contents.push_back(it->content.value_or(""));
        return contents;
    }

    // The screen, the drawn table, the store and the server hold each message once, the same ones, and
    // nothing waits to be sent.
    void expectScreenStoreAndServerAgree() {
        const auto expected = serverContentsNewestFirst();
        EXPECT_EQ(screenContents(), expected);
        EXPECT_EQ(drawnMessages(), expected);
        const auto stored = store().getAllConversation(screen->conversationUuID);
        std::vector<std::string> storedContents;
        for (const auto& row : stored) storedContents.push_back(row.content.value_or(""));
        EXPECT_EQ(storedContents, expected);
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    }
};

TEST_F(ChatScreenSyncTest, AnAgentReplyMissedDuringTheDropArrivesAfterTheReconnectThatFlushesAQueuedText) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    typeAndSend("Is anyone there?");
    ASSERT_TRUE(waitUntil([&] { return serverHistory().size() == 1 && chat.conversationArrayList[0].id != 0; }));
    // The server stamps to the second: each message of this case comes in a second of its own, so that
    // time alone orders them.
    ASSERT_TRUE(waitUntil([&] { return utcSecondNow() > serverHistory()[0].timestamp.value_or(""); }));

    // The hub goes down: the customer writes meanwhile, and the agent answers while nothing can reach the
    // screen. The queued text reaches the server after the agent's reply, so it gets the larger id.
    server->setHubOutage(true);
    ASSERT_TRUE(advanceUntil([&] { return chat.chatHubConnection->state() != HubConnectionState::connected; }, 5));
    typeAndSend("Written during the drop");
    const auto missed = server->injectAgentMessage({chat.conversationUuID, "Missed while you were away"});
    ASSERT_TRUE(missed);
    ASSERT_EQ(store().getAllUnSendNewChats().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return utcSecondNow() > missed->timestamp.value_or(""); }));

    // The hub comes back, but the first connection's sync is held: its flush stores the queued text, whose
    // id is past the missed reply, before any sync is answered, and leaves the sync point where the drop
    // left it; then that connection drops too. The next connection's sync still starts there, so the
    // missed reply comes.
    const std::int64_t syncPoint = CustomUserDefaultChat::sheard().getLastMessageId();
    ASSERT_LT(syncPoint, missed->id);
    auto& faults = server->state().messageFaults();
    faults.hold("SyncMessages");
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil(
        [&] { return server->hub().heldCount() == 1 && store().getAllUnSendNewChats().empty(); }, 90));
    EXPECT_FALSE(chat.conversationArrayList.indexOfId(missed->id)) << "came without the sync";
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), syncPoint);
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return server->hub().heldCount() == 2; }, 90)) << "no sync on the next connection";
    // The first sync answers the connection that has gone; the second, this one.
    server->hub().releaseHeld("SyncMessages");
    ASSERT_TRUE(advanceUntil(
        [&] {
            return chat.conversationArrayList.size() == 3 && store().getAllUnSendNewChats().empty() &&
                   chat.conversationArrayList.indexOfId(serverHistory().back().id);
        },
        90));
    const auto history = serverHistory();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1].content, "Missed while you were away");
    EXPECT_EQ(history[2].content, "Written during the drop");
    expectScreenStoreAndServerAgree();
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), history[2].id);

    // Opened twice more, the conversation is the same.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectScreenStoreAndServerAgree();
    }
}

// The server's wall clock stands still: every message of the case is of one second, and only the store's
// order (a message still on its way above the delivered ones, then by server id) tells them apart.
class ChatScreenOneSecondTest : public ChatScreenSyncTest {
  protected:
    chatserver::ServerConfig serverConfig() const override {
        auto config = ChatScreenSyncTest::serverConfig();
        const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        config.wallClock = [second, back = secondsBack] {
            return second + std::chrono::milliseconds(100) - std::chrono::seconds(back->load());
        };
        return config;
    }
    // Turns the server's clock back, as a server whose clock disagrees with the last one that wrote does;
    // read by the server's thread while the test sets it.
    std::shared_ptr<std::atomic<std::int64_t>> secondsBack = std::make_shared<std::atomic<std::int64_t>>(0);
};

// Messages of one second coming live, by the sync after a drop, by the flush's bulk reply and with the
// history page of each opening show in the order the next opening shows, the store's and the server's.
TEST_F(ChatScreenOneSecondTest, MessagesOfOneSecondShowInTheOrderOfTheNextOpeningWhicheverWayTheyCome) {
    server->hub().agent().setEnabled(false);
    auto& chat = openOnline();
    typeAndSend("Is anyone there?");
    ASSERT_TRUE(
        waitUntil([&] { return serverHistory().size() == 1 && chat.conversationArrayList[0].id != 0; }));
    const auto live = [&](const std::string& text) {
        // The screen open now: the one shown after a reopening too.
        const auto sent = server->injectAgentMessage({screen->conversationUuID, text});
        ASSERT_TRUE(sent);
        ASSERT_TRUE(waitUntil([&] { return screen->conversationArrayList.indexOfId(sent->id).has_value(); }));
    };
    expectScreenStoreAndServerAgree();

    // The customer writes during a drop while the agent's two messages cannot reach the screen.
    server->setHubOutage(true);
    ASSERT_TRUE(
        advanceUntil([&] { return chat.chatHubConnection->state() != HubConnectionState::connected; }, 5));
    typeAndSend("Written during the drop");
    ASSERT_TRUE(server->injectAgentMessage({chat.conversationUuID, "Missed one"}));
    ASSERT_TRUE(server->injectAgentMessage({chat.conversationUuID, "Missed two"}));
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil(
        [&] {
            return serverHistory().size() == 4 && chat.conversationArrayList.size() == 4 &&
                   store().getAllUnSendNewChats().empty() &&
                   std::all_of(chat.conversationArrayList.begin(), chat.conversationArrayList.end(),
                               [](const auto& row) { return row.id != 0; });
        },
        90));
    env.runUntilIdle();
    expectScreenStoreAndServerAgree();
    ASSERT_NO_FATAL_FAILURE(live("Live after the drop"));
    expectScreenStoreAndServerAgree();

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectScreenStoreAndServerAgree();
    }

    // A live message stamped a second before everything shown goes where the store lists it (the bottom),
    // not on top, and the next openings show the same.
    *secondsBack = 1;
    ASSERT_NO_FATAL_FAILURE(live("Live, stamped a second early"));
    const auto shown = screenContents();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Live, stamped a second early");
    // The table draws the rows in its window: those it draws are the screen's, in its order.
    const auto drawnAsShown = [&] {
        const auto drawn = drawnMessages();
        ASSERT_EQ(drawn.size(), shown.size());
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] != "<not drawn>") EXPECT_EQ(drawn[i], shown[i]) << i;
    };
    drawnAsShown();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        EXPECT_EQ(screenContents(), shown);
        drawnAsShown();
    }
}

TEST_F(ChatScreenSyncTest, AgentMessagesOfPageOneShownBeforeTheConnectionOpensAreAcknowledgedOnceEach) {
    // The agent wrote twice while the chat was closed.
    const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
    ASSERT_TRUE(customer);
    ASSERT_TRUE(server->state().addCustomerMessage({customer->conversationUid, "Hello"}));
    const auto first = server->state().addAgentMessage({customer->conversationUid, "We have your parcel"});
    const auto second = server->state().addAgentMessage({customer->conversationUid, "It leaves tomorrow"});
    ASSERT_TRUE(first && second);
    CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);

    // The hub is down as the screen opens, so page 1 is shown before any connection is open.
    server->setHubOutage(true);
    screen = ChatViewController::instantiate();
    ASSERT_TRUE(screen);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    (void)screen->view();
    ASSERT_TRUE(waitUntil([&] { return screen->conversationArrayList.size() == 3; }));
    EXPECT_EQ(drawnMessages(), (std::vector<std::string>{"It leaves tomorrow", "We have your parcel", "Hello"}));
    const auto seenOnServer = [&](std::int64_t id) {
        const auto onServer = server->state().message(id);
        return onServer && onServer->isSeen == true;
    };
    EXPECT_FALSE(seenOnServer(first->id));

    // The hub comes back; once the connection opens, the owed receipts go out.
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 30));
    ASSERT_TRUE(waitUntil([&] { return seenOnServer(first->id) && seenOnServer(second->id); }));
    EXPECT_TRUE(screen->conversationArrayList[0].isSeen.value_or(false));
    EXPECT_TRUE(screen->conversationArrayList[1].isSeen.value_or(false));

    // Opened twice more, nothing is acknowledged again: one receipt per message in all.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectScreenStoreAndServerAgree();
    }
    env.advance(ChatViewController::rejoinDelay);
    const auto receipts = server->state().receiptsTaken();
    EXPECT_EQ(receipts, (std::map<std::int64_t, std::size_t>{{first->id, 1}, {second->id, 1}}));
}

TEST_F(ChatScreenSyncTest, AHistoryPagePastTheReplyLimitShowsTheMessagesThatFitWithALineForEachLeftOut) {
    // Page 1 holds the fifteen newest messages, short ones; page 2 the fifteen older ones of 4 KiB each,
    // together far past the limit set here.
    const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
    ASSERT_TRUE(customer);
    CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
    for (int n = 1; n <= 30; ++n) {
        const auto text = n <= 15 ? "older " + std::to_string(n) + " " + std::string(4096, 'o') : "newer " + std::to_string(n);
        ASSERT_TRUE(server->state().addAgentMessage({customer->conversationUid, text}));
    }
    constexpr std::size_t limit = 32 * 1024;
    ChatViewController::setMaximumReplyBytesSetting(limit);
    struct RestoreLimit {
        ~RestoreLimit() { ChatViewController::setMaximumReplyBytesSetting(ChatViewController::defaultMaximumReplyBytes); }
    } restoreLimit;
    const auto leftOut = [&] {
        std::size_t count = 0;
        for (const auto& line : log.lines())
            count += line.find("left out of a reply: the messages kept stay within the limit of 32768 bytes") != std::string::npos;
        return count;
    };

    auto& chat = openOnline();
    ASSERT_TRUE(waitUntil([&] { return chat.totalpages == 2 && !chat.isLoading && chat.conversationArrayList.size() >= 15; }));
    env.runUntilIdle();
    ASSERT_EQ(screenContents().front(), "newer 30");
    auto table = chat.chatTableView.lock();
    ASSERT_TRUE(table);
    // The customer scrolls from the newest row up to the oldest shown (page 1 may have shown it at once,
    // which asked for page 2 already).
    table->setVisibleRange(0, 1);
    table->setVisibleRange(table->numberOfRows() - 1, 1);
    table->setVisibleRange(0, 0);
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() > 15 && !chat.isLoading; }));
    env.runUntilIdle();

    // Page 2 shows the older messages that fit together, each left out one with a line; nothing failed.
    const std::size_t older = chat.conversationArrayList.size() - 15;
    EXPECT_GE(older, 6u);
    EXPECT_EQ(leftOut(), 15 - older);
    EXPECT_EQ(env.logLinesEqualTo("History page request failed: The reply passes the size limit of 32768 bytes."), 0u);
    EXPECT_LE(older * 4096, limit);
    EXPECT_EQ(table->numberOfRows(), static_cast<int>(15 + older));
    ASSERT_FALSE(drawnMessages().empty());
    EXPECT_EQ(drawnMessages().front(), "newer 30");
    EXPECT_EQ(store().getAllConversation(chat.conversationUuID).size(), 15 + older);
    EXPECT_TRUE(chat.viewActivityIndicator.lock()->isHidden());
    // The server's last page has come: the messages it counts and left out are no older messages to load.
    EXPECT_EQ(chat.olderMessagesNotShown().value_or(-1), 0) << "counted above the server's oldest page";

    // With the generous default, the next opening's pages bring every message.
    ChatViewController::setMaximumReplyBytesSetting(ChatViewController::defaultMaximumReplyBytes);
    reopen();
    auto reopened = screen->chatTableView.lock();
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(waitUntil([&] {
        reopened->setVisibleRange(reopened->numberOfRows() - 1, 1);
        reopened->setVisibleRange(0, 0);
        return screen->conversationArrayList.size() == 30 && !screen->isLoading;
    }));
    // The server stamped them all in one second, so only their set is compared: the rows of page 2 stored
    // at two openings have no order of time between them.
    auto shown = screenContents();
    auto onServer = serverContentsNewestFirst();
    std::sort(shown.begin(), shown.end());
    std::sort(onServer.begin(), onServer.end());
    EXPECT_EQ(shown, onServer);
    EXPECT_EQ(store().getAllConversation(screen->conversationUuID).size(), 30u);
}

} // namespace
} // namespace zorvane::testing
