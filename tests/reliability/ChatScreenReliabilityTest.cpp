// A long session through a bad network: a thousand messages while the server drops the screen's hub
// connection fifty times, some of them sent into a connection that is already gone. Seeded, so a
// failure replays the same drops. Run alone with `ctest -L reliability`.

#include "scenarios/ChatScreenScenarioFixture.h"

#include "platform/foundation/FileManager.h"
#include "platform/hub/HubConnectionBuilder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace zorvane::testing {
namespace {

class ChatScreenReliabilityTest : public ChatScreenScenarioTest {
  protected:
    // The store commits every change to disk, several times per message; on a memory file system (where
    // the machine has one) the run costs what the session does rather than what the disk does.
    void SetUp() override {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        if (std::filesystem::is_directory(shm, error)) {
            std::string pattern = (shm / "zorvane-reliability-XXXXXX").string();
            if (::mkdtemp(pattern.data())) {
                memoryDocuments = pattern;
                FileManager::defaultManager().setDocumentsRoot(memoryDocuments);
            }
        }
        ChatScreenScenarioTest::SetUp();
    }
    void TearDown() override {
        ChatScreenScenarioTest::TearDown();
        std::error_code ignored;
        if (!memoryDocuments.empty()) std::filesystem::remove_all(memoryDocuments, ignored);
    }

    // The agent stays quiet: the conversation is the customer's messages alone.
    chatserver::ServerConfig serverConfig() const override { return quietConfig(false); }

    static constexpr int messageCount = 1000;
    static constexpr int dropCount = 50;
    static constexpr std::uint32_t seed = 20261212;

    static std::string textOf(int n) { return "Message " + std::to_string(n); }

    bool connected() const { return screen->chatHubConnection->state() == HubConnectionState::connected; }

    std::filesystem::path memoryDocuments;
};

TEST_F(ChatScreenReliabilityTest, AThousandMessagesThroughFiftyDropsArriveOnceAndInOrderEverywhere) {
    std::mt19937 random(seed);
    std::vector<int> candidates(messageCount - 1);
    std::iota(candidates.begin(), candidates.end(), 1);
    std::shuffle(candidates.begin(), candidates.end(), random);
    const std::set<int> dropBefore(candidates.begin(), candidates.begin() + dropCount);

    auto& chat = openOnline();
    std::vector<std::string> tempChatIds;
    int unpumped = 0; // messages still to send straight after a drop, before the screen can notice it
    std::optional<std::string> cut; // the connection the last drop cut
    for (int n = 0; n < messageCount; ++n) {
        if (dropBefore.count(n)) {
            // Each drop cuts a connection that opened after the last one; a refused reconnect waits for the
            // next retry delay on the screen's clock. Drops this close together are losses of short-lived
            // connections, so the delays grow up to the screen's longest restart wait: the clock moves in
            // steps of 5 s. A loss heard late, on a busy machine, may still have the hub client's own
            // reconnect attempts ahead of that wait. On a loaded machine the clock can also run past a
            // handshake's time limit before the server answers it, and the attempts start over once.
            const auto hubReconnects = HubConnectionBuilder::defaultReconnectDelays();
            const double longestWait = std::accumulate(hubReconnects.begin(), hubReconnects.end(), 0.0) +
                                       ChatViewController::maximumRetryDelay;
            ASSERT_TRUE(advanceUntil([&] { return connected() && chat.chatHubConnection->connectionId() != cut; },
                                     2 * longestWait + 5, 5))
                << "no new connection before message " << n;
            cut = chat.chatHubConnection->connectionId();
            ASSERT_GE(server->dropHubConnections(), 1u) << "before message " << n;
            unpumped = 1 + static_cast<int>(random() % 3);
        }
        const auto sentOn = chat.chatHubConnection->connectionId();
        tempChatIds.push_back(send(textOf(n)));
        if (unpumped > 0) {
            --unpumped;
            continue;
        }
        // The customer writes on without waiting for the server: the next message goes once this one is
        // confirmed, or its connection turned out to be gone (it waits in the queue meanwhile). A message
        // written just after a reconnect waits in the queue for the rejoin, a second later on the clock.
        const auto& last = tempChatIds.back();
        ASSERT_TRUE(advanceUntil([&] {
            return row(last)->id != 0 || !connected() || chat.chatHubConnection->connectionId() != sentOn;
        }, ChatViewController::rejoinDelay)) << "message " << n;
    }
    // Whatever is still queued goes with the flush, on the screen's clock.
    ASSERT_TRUE(advanceUntil(
        [&] {
            return connected() && store().getAllUnSendNewChats().empty() &&
                   std::all_of(tempChatIds.begin(), tempChatIds.end(), [&](const auto& id) { return row(id)->id != 0; });
        },
        120, ChatViewController::unsentFlushInterval));

    // The server has each message once, in the order written.
    const auto history = serverHistory();
    ASSERT_EQ(history.size(), static_cast<std::size_t>(messageCount));
    for (int n = 0; n < messageCount; ++n) {
        ASSERT_EQ(history[n].tempChatId, tempChatIds[n]) << "server, position " << n;
        ASSERT_EQ(history[n].content, textOf(n)) << "server, position " << n;
    }

    // The screen: one row per message, newest first, each with its server id.
    ASSERT_EQ(chat.conversationArrayList.size(), static_cast<std::size_t>(messageCount));
    for (int n = 0; n < messageCount; ++n) {
        const auto& shown = chat.conversationArrayList[static_cast<std::size_t>(messageCount - 1 - n)];
        ASSERT_EQ(shown.tempChatId, tempChatIds[n]) << "screen, message " << n;
        ASSERT_EQ(shown.content, textOf(n)) << "screen, message " << n;
        ASSERT_EQ(shown.id, history[n].id) << "screen, message " << n;
    }
    EXPECT_EQ(chat.chatTableView.lock()->numberOfRows(), messageCount);

    // The store: one row per message, in the order written (newest first), nothing left queued.
    const auto stored = store().getLastConversationItem(chat.conversationUuID);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(messageCount));
    for (int n = 0; n < messageCount; ++n) {
        const auto& kept = stored[static_cast<std::size_t>(messageCount - 1 - n)];
        ASSERT_EQ(kept.tempChatId, tempChatIds[n]) << "store, message " << n;
        ASSERT_EQ(kept.id, history[n].id) << "store, message " << n;
    }
    EXPECT_TRUE(store().getAllUnSendNewChats().empty());
}

} // namespace
} // namespace zorvane::testing
