// A server that fails every connection soon after its handshake (it drops each one, or sends a bad frame
// after each sync reply): the screen comes back at a slowing pace instead of hammering it, shows the
// reconnection banner meanwhile, and once the server heals it reconnects as usual and shows, stores and
// acknowledges what was missed.

#include "scenarios/ChatScreenScenarioFixture.h"

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <chrono>
#include <cstdint>

namespace zorvane::testing {
namespace {

using namespace std::chrono_literals;

class ChatScreenFailingServerTest : public ChatScreenScenarioTest {
  protected:
    std::uint64_t handshakes() { return server->hub().connectionFaults().handshakes(); }

    bool connected() const {
        return screen->chatHubConnection && screen->chatHubConnection->state() == HubConnectionState::connected;
    }

    // Moves the manual clock `seconds` in half-second steps. After each step, the loop runs in real time
    // (bounded) while an attempt is on its way on the loopback network, until the server has no negotiation
    // waiting and client and server agree on whether a connection is open, so that attempts are not timed
    // out by the screen's clock.
    void runFailing(double seconds) {
        auto settled = [&] {
            return server->hub().pendingNegotiations() == 0 && server->hubConnectionCount() == (connected() ? 1u : 0u);
        };
        for (double moved = 0; moved < seconds; moved += 0.5) {
            env.advance(0.5);
            env.loop().runUntil([] { return false; }, 0.02); // a loopback round trip for what the step started
            env.loop().runUntil(settled, 0.5);
        }
        EXPECT_FALSE(logContains("No handshake reply")) << "the test's steps outran its attempts";
    }

    // The customer writes first, so that the server knows whom to sync; the agent's answer comes too.
    void writeAndSeeTheAnswer() {
        send("Is anyone there?");
        ASSERT_TRUE(advanceUntil([&] { return screenContents().size() == 2; }, 10, 0.5));
    }

    bool bannerShown() const {
        auto banner = screen->uiViewReconnection.lock();
        return banner && !banner->isHidden();
    }

    // The failing server heals: the screen comes back within its longest restart wait, and a connection
    // that then stays up 30 s and is dropped is back at once, with nothing missed meanwhile.
    void healAndExpectANormalReconnect(const std::string& missedWhileFailing) {
        const auto before = joins();
        ASSERT_TRUE(advanceUntil([&] { return isOnline() && joins() > before; },
                                 ChatViewController::maximumRestartDelay + 5, 0.5));
        ASSERT_TRUE(advanceUntil([&] { return screenContents().size() == 3; }, 3, 0.5));
        EXPECT_EQ(screenContents().front(), missedWhileFailing);
        const auto stored = store().getAllConversation(screen->conversationUuID);
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_EQ(stored.front().content, missedWhileFailing);
        // It stays up 30 s, hearing from the server meanwhile.
        env.advance(HubConnectionInterface::stableConnectionSeconds / 2);
        ASSERT_TRUE(server->injectAgentMessage({.conversationUid = screen->conversationUuID, .content = "Back again"}).ok());
        ASSERT_TRUE(waitUntil([&] { return screenContents().front() == "Back again"; }));
        env.advance(HubConnectionInterface::stableConnectionSeconds / 2);
        ASSERT_TRUE(isOnline());
        EXPECT_FALSE(bannerShown());

        const auto stayedUp = handshakes();
        const auto joined = joins();
        server->dropHubConnections();
        // The client's first reconnect needs no time; the rejoin follows a second later.
        ASSERT_TRUE(waitUntil([&] { return handshakes() == stayedUp + 1 && connected(); }));
        ASSERT_TRUE(advanceUntil([&] { return joins() > joined; }, 2, 0.5));
    }

    // The agent's message while the screen waits to restart: it must show once the server heals.
    std::string agentWritesWhileFailing() {
        const std::string text = "Written while your connection kept failing";
        auto row = server->injectAgentMessage({.conversationUid = screen->conversationUuID, .content = text});
        EXPECT_TRUE(row.ok());
        return text;
    }
};

// 395 connections in 121 s before: the client's reconnect and the screen's restart both started over at
// every handshake.
TEST_F(ChatScreenFailingServerTest, EveryConnectionDroppedSoonAfterItsHandshakeMakesAtMostFifteenIn120Seconds) {
    openOnline();
    writeAndSeeTheAnswer();
    server->hub().connectionFaults().closeAfterHandshake(20ms);
    const auto before = handshakes();
    server->dropHubConnections();
    runFailing(120);
    const auto made = handshakes() - before;
    EXPECT_GE(made, 5u); // it did keep trying: the client's own four reconnects and the screen's restarts
    EXPECT_LE(made, 15u);
    EXPECT_TRUE(bannerShown());

    const auto missed = agentWritesWhileFailing();
    server->hub().connectionFaults().closeAfterHandshake(std::nullopt);
    healAndExpectANormalReconnect(missed);
}

// 101 connections in 120 s before: each reconnect's sync reply was followed by a frame that ends the
// connection a second after its handshake.
TEST_F(ChatScreenFailingServerTest, ABadFrameAfterEverySyncReplyMakesAtMostFifteenConnectionsIn120Seconds) {
    openOnline();
    writeAndSeeTheAnswer();
    server->hub().connectionFaults().sendBadFrameAfterSync(true);
    const auto before = handshakes();
    server->dropHubConnections();
    runFailing(120);
    const auto made = handshakes() - before;
    EXPECT_GE(made, 5u);
    EXPECT_LE(made, 15u);
    EXPECT_TRUE(bannerShown());
    // The client's WebSocket refused the frame; the console says so.
    EXPECT_TRUE(logContains("The connection was lost"));

    server->hub().connectionFaults().sendBadFrameAfterSync(false);
    const auto missed = agentWritesWhileFailing();
    healAndExpectANormalReconnect(missed);
}

} // namespace
} // namespace zorvane::testing
