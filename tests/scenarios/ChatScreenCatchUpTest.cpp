// What the agent wrote while the chat was closed, more than a history page holds, is stored once each by
// the first join's catch-up, whichever comes first: page 1 or the join, the join or the customer's id, and
// also when the catch-up of an earlier opening failed, met a full disk or never got to its commit. Page 1
// never moves the sync point past what it does not hold. Thousands of messages a full disk kept out at one join
// are stored whole by the next.

#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"

#include "platform/net/CurlTransport.h"
#include "store/StoreConnection.h"
#include "support/GatedTransport.h"
#include "support/WriteFaults.h"

#include <functional>
#include <ostream>

namespace zorvane::testing {
namespace {

enum class Order {
    pageOneBeforeTheJoin,
    pageOneAfterTheJoin,
    joinBeforeTheCustomerIsKnown,
    syncReplyFails,
    syncReplyMeetsAFullDisk,
    syncReplyCutBeforeItsCommit,
};

std::ostream& operator<<(std::ostream& out, Order order) {
    constexpr const char* names[] = {"PageOneBeforeTheJoin",         "PageOneAfterTheJoin",
                                     "JoinBeforeTheCustomerIsKnown", "SyncReplyFails",
                                     "SyncReplyMeetsAFullDisk",      "SyncReplyCutBeforeItsCommit"};
    return out << names[static_cast<int>(order)];
}

class ChatScreenCatchUpTest : public ChatScreenScenarioTest, public ::testing::WithParamInterface<Order> {
  protected:
    static constexpr int unseen = 40;

    void SetUp() override {
        ChatScreenScenarioTest::SetUp();
        // Connections opened before the faulty file system was there are opened again through it.
        StoreConnection::invalidateAll();
        env.useTransport(pages);
        server->hub().agent().setEnabled(false);
        const auto customer = server->state().openCustomer(customerEmail, firstConversationUid, customerName);
        ASSERT_TRUE(customer);
        conversation = customer->conversationUid;
        CustomUserDefaultChat::sheard().saveCustomerId(customer->customerId);
        for (const char* text : {"Seen before", "Seen just before"})
            ASSERT_TRUE(server->state().addAgentMessage({conversation, text}));
        // The chat has shown the conversation so far and closes: the store is whole up to here.
        openOnline();
        ASSERT_TRUE(waitUntil([&] { return storedContents().size() == 2; }));
        syncPoint = CustomUserDefaultChat::sheard().getLastMessageId();
        ASSERT_NE(syncPoint, 0);
        closeScreen();
        for (int n = 1; n <= unseen; ++n)
            ASSERT_TRUE(server->state().addAgentMessage({conversation, "Unseen " + std::to_string(n)}));
    }

    void closeScreen() {
        screen->close();
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        window->setRootViewController(nullptr);
        screen.reset();
        env.runUntilIdle();
    }

    // The chat opens with the hub away, so that page 1 is stored first; then the hub comes back.
    void openWithPageOneFirst(const std::function<void()>& beforeTheHubComesBack = [] {}) {
        server->setHubOutage(true);
        openScreen();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading && screen->totalpages > 0; }));
        ASSERT_GT(storedContents().size(), 2u) << "page 1 was not stored";
        ASSERT_LT(storedContents().size(), 2u + unseen) << "page 1 holds them all";
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), syncPoint)
            << "page 1 moved the sync point";
        beforeTheHubComesBack();
        server->setHubOutage(false);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 30));
    }

    // The chat opens with page 1 held until the join has completed.
    void openWithTheJoinFirst() {
        pages->holdOnly("/Chat/GetCustomerConversationsByEmail");
        openScreen();
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 30));
        pages->release();
    }

    std::vector<std::string> storedContents() {
        std::vector<std::string> contents;
        for (const auto& row : store().getAllConversation(conversation))
            contents.push_back(row.content.value_or(""));
        return contents;
    }

    std::vector<std::string> serverContentsNewestFirst() {
        std::vector<std::string> contents;
        const auto history = server->state().messagesAfter(conversation, 0);
        for (auto it = history.rbegin(); it != history.rend(); ++it)
            contents.push_back(it->content.value_or(""));
        return contents;
    }

    // The store holds every message of the server once, and the screen shows them.
    void expectEveryMessageStoredOnce() {
        const auto expected = serverContentsNewestFirst();
        ASSERT_EQ(expected.size(), 2u + unseen);
        EXPECT_TRUE(advanceUntil([&] { return storedContents().size() >= expected.size(); }, 10))
            << "stored " << storedContents().size() << " of " << expected.size();
        EXPECT_EQ(storedContents(), expected);
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(),
                  server->state().messagesAfter(conversation, 0).back().id);
    }

    std::string conversation;
    std::int64_t syncPoint = 0;
    std::shared_ptr<GatedTransport> pages =
        std::make_shared<GatedTransport>(std::make_shared<CurlTransport>());
    WriteFaults faults{env.documents().path().string()};
};

TEST_P(ChatScreenCatchUpTest, TheFirstJoinStoresEveryMessageThatCameWhileTheChatWasClosedOnce) {
    switch (GetParam()) {
    case Order::pageOneBeforeTheJoin:
        ASSERT_NO_FATAL_FAILURE(openWithPageOneFirst());
        break;
    case Order::pageOneAfterTheJoin:
        ASSERT_NO_FATAL_FAILURE(openWithTheJoinFirst());
        break;
    case Order::joinBeforeTheCustomerIsKnown:
        // The join cannot name the customer: its catch-up waits for the id page 1 brings.
        CustomUserDefaultChat::sheard().saveCustomerId(std::nullopt);
        ASSERT_NO_FATAL_FAILURE(openWithTheJoinFirst());
        break;
    case Order::syncReplyFails:
    case Order::syncReplyMeetsAFullDisk: {
        // The store fails the catch-up's reply: shown, not stored; the next opening catches up.
        const auto kind =
            GetParam() == Order::syncReplyFails ? WriteFaults::Kind::ioError : WriteFaults::Kind::full;
        ASSERT_NO_FATAL_FAILURE(openWithPageOneFirst([&] { faults.failEveryWrite(kind); }));
        ASSERT_TRUE(advanceUntil([&] { return screen->conversationArrayList.size() == 2u + unseen; }, 10))
            << "the catch-up's reply is not shown";
        faults.heal();
        closeScreen();
        ASSERT_NO_FATAL_FAILURE(openWithPageOneFirst());
        break;
    }
    case Order::syncReplyCutBeforeItsCommit:
        // The chat goes while the catch-up's reply is on its way, as a kill before its commit leaves it.
        server->state().messageFaults().hold("SyncMessages");
        ASSERT_NO_FATAL_FAILURE(openWithPageOneFirst());
        ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
        closeScreen();
        server->hub().releaseHeld("SyncMessages");
        ASSERT_NO_FATAL_FAILURE(openWithPageOneFirst());
        break;
    }
    expectEveryMessageStoredOnce();

    // Opened again, the screen shows what the store and the server hold.
    reopen();
    expectEveryMessageStoredOnce();
    EXPECT_EQ(screenContents(), serverContentsNewestFirst());
}

INSTANTIATE_TEST_SUITE_P(Orders, ChatScreenCatchUpTest,
                         ::testing::Values(Order::pageOneBeforeTheJoin, Order::pageOneAfterTheJoin,
                                           Order::joinBeforeTheCustomerIsKnown, Order::syncReplyFails,
                                           Order::syncReplyMeetsAFullDisk,
                                           Order::syncReplyCutBeforeItsCommit),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// Thousands of messages the chat has not seen: the disk is full at the join, so its catch-up is shown and not
// stored, and the session holds every one of them as unstored; the disk gets room and the hub drops. The next
// join's catch-up stores each once, in order, with the sync point at the newest, and nothing it held keeps the
// point below them.
class ChatScreenLargeCatchUpTest : public ChatScreenCatchUpTest {
  protected:
    static constexpr int manyUnseen = 5'000;
};

TEST_F(ChatScreenLargeCatchUpTest, ACatchUpTheFullDiskKeptOutIsStoredWholeByTheNextJoin) {
    for (int n = unseen + 1; n <= manyUnseen; ++n)
        ASSERT_TRUE(server->state().addAgentMessage({conversation, "Unseen " + std::to_string(n)}));
    const auto expected = serverContentsNewestFirst();
    ASSERT_EQ(expected.size(), 2u + manyUnseen);
    ASSERT_NO_FATAL_FAILURE(
        openWithPageOneFirst([&] { faults.failEveryWrite(WriteFaults::Kind::full); }));
    ASSERT_TRUE(advanceUntil([&] { return screen->conversationArrayList.size() == expected.size(); }, 10))
        << "the catch-up is not shown";
    EXPECT_EQ(screenContents(), expected);
    EXPECT_LT(storedContents().size(), expected.size());
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), syncPoint);

    faults.heal();
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return storedContents().size() == expected.size() && isOnline(); }, 90))
        << "stored " << storedContents().size() << " of " << expected.size();
    const auto newest = server->state().messagesAfter(conversation, 0).back().id;
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        if (opening > 0) ASSERT_NO_FATAL_FAILURE(reopen());
        EXPECT_EQ(storedContents(), expected);
        EXPECT_EQ(screenContents(), expected);
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), newest);
    }
    // Drawn once, at the last opening: a cell for each of thousands of rows costs seconds under the sanitizers.
    std::vector<std::string> drawn;
    for (const auto& row : ScreenDriver(*screen).messages()) drawn.push_back(row.text);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(serverContentsNewestFirst(), expected);
}

} // namespace
} // namespace zorvane::testing
