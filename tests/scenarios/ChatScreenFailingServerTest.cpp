// A server that fails every connection soon after its handshake (it drops each one, or sends a bad frame
// after each sync reply), refuses every open or every token, does not know the channel, or is not there at
// all: the screen comes back at a slowing pace instead of hammering it, shows the reconnection banner
// meanwhile, and once the server heals it reconnects as usual and shows, stores and acknowledges what was
// missed, on its first connection too.

#include "scenarios/ChatScreenScenarioFixture.h"

#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "support/LoopbackServer.h"

#include <chrono>
#include <cstdint>
#include <string>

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

    // The screen goes, its connection closed, so that the next case opens one afresh.
    void closeScreen() {
        screen->close();
        waitUntil([&] { return server->hubConnectionCount() == 0; });
        window->setRootViewController(nullptr);
        screen.reset();
        env.runUntilIdle();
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
                                 ChatViewController::maximumRetryDelay + 5, 0.5));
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

    // Requests the server has answered on a route so far.
    std::size_t requests(std::string_view path) { return server->router().requestsTo(path); }
    static constexpr std::string_view tokenPath = "/api/ChatHub/GetAccessToken";
    static constexpr std::string_view negotiatePath = "/chatHub/negotiate";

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

// A hub that refuses every open (503), or every token it is given (401, while new tokens are still issued):
// once the client's own reconnects have given up, each restart or new token waits 5 s, then twice as long,
// up to a minute. Before, the refused tokens made about 36 rounds of token, first history page and
// negotiation a second, each flushing the settings, and the refused opens were tried every 10 s for ever.
struct HubRefusal {
    const char* name;
    bool refusesTokens;
    std::size_t maxNegotiations;
    std::size_t maxTokens;
};

class ChatScreenRefusingHubTest : public ChatScreenFailingServerTest, public ::testing::WithParamInterface<HubRefusal> {
  protected:
    void refuse(bool on) {
        if (GetParam().refusesTokens) server->hub().connectionFaults().refuseNegotiations(on);
        else server->setHubOutage(on);
    }
};

TEST_P(ChatScreenRefusingHubTest, ForThreeMinutesItIsAskedAtASlowingPaceAndTheScreenComesBackOnceItAccepts) {
    openOnline();
    writeAndSeeTheAnswer();
    const auto tokens = requests(tokenPath);
    const auto pages = requests(historyPath);
    const auto negotiations = requests(negotiatePath);
    const auto synced = env.defaults().synchronizeCount();
    refuse(true);
    server->dropHubConnections();
    runFailing(180);
    EXPECT_GE(requests(negotiatePath) - negotiations, 8u); // it kept trying: four reconnects, then restarts
    EXPECT_LE(requests(negotiatePath) - negotiations, GetParam().maxNegotiations);
    EXPECT_LE(requests(tokenPath) - tokens, GetParam().maxTokens);
    EXPECT_LE(requests(historyPath) - pages, GetParam().maxTokens);
    if (GetParam().refusesTokens) EXPECT_GE(requests(tokenPath) - tokens, 4u);
    // The settings are flushed for what changed (each new token), not for every round.
    EXPECT_LE(static_cast<std::size_t>(env.defaults().synchronizeCount() - synced), GetParam().maxTokens + 2);
    EXPECT_TRUE(bannerShown());

    const auto missed = agentWritesWhileFailing();
    refuse(false);
    healAndExpectANormalReconnect(missed);
}

// Client reconnects at 0, 2, 10 and 30 s; then waits of 0 (a new token after the drop) or 5, 10, 20, 40
// and 60 s.
INSTANTIATE_TEST_SUITE_P(Refusals, ChatScreenRefusingHubTest,
                         ::testing::Values(HubRefusal{"Opens", false, 10, 0}, HubRefusal{"Tokens", true, 11, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A channel the server does not know, or no server at all: the screen makes no connection, says so with its
// reconnection banner, asks for a token at a slowing pace and names the failure on the console. Before, the
// screen stayed silent: no banner, and "Optional(200)" without the server's word for it.
TEST_F(ChatScreenFailingServerTest, AnUnknownChannelShowsTheBannerAndTheServersWordOnTheConsole) {
    CustomUserDefaultChat::sheard().saveChannelId(std::string("no-such-channel"));
    const auto tokens = requests(tokenPath);
    auto& chat = openScreen();
    ASSERT_TRUE(waitUntil([&] { return logContains("Access token request failed"); }));
    EXPECT_TRUE(logContains("Access token request failed: Optional(200) (the server says: Unknown channel)"));
    EXPECT_TRUE(bannerShown());
    runFailing(120);
    // Asked at 0, 5, 15, 35 and 75 s.
    EXPECT_GE(requests(tokenPath) - tokens, 4u);
    EXPECT_LE(requests(tokenPath) - tokens, 6u);
    EXPECT_FALSE(chat.chatHubConnection);
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(requests(negotiatePath), 0u);
}

TEST_F(ChatScreenFailingServerTest, AServerThatIsNotThereShowsTheBannerAndOnceItIsTheScreenComesOnline) {
    stopServer();
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return logContains("Access token request failed"); }));
    EXPECT_TRUE(bannerShown());
    runFailing(120);
    EXPECT_TRUE(bannerShown());
    std::size_t failures = 0;
    for (const auto& line : log.lines()) failures += line.starts_with("Access token request failed");
    EXPECT_GE(failures, 4u);
    EXPECT_LE(failures, 6u);

    ASSERT_TRUE(server->start(port).ok());
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, ChatViewController::maximumRetryDelay + 5, 0.5));
    writeAndSeeTheAnswer();
    env.advance(ChatViewController::connectedBannerDelay);
    EXPECT_FALSE(bannerShown());
}

// Why the screen is not online is the screen's to say, as a person would act on it: nothing answering at the
// address, the server refusing (in its words), or a server that answers but whose hub cannot be opened. Once
// the server heals the screen comes online and has nothing to say.
TEST_F(ChatScreenFailingServerTest,
       WhyTheScreenIsNotOnlineTellsANoAnswerFromARefusalAndFromAHubThatWillNotOpen) {
    using Kind = OfflineReason::Kind;
    struct Case {
        const char* name;
        std::function<void()> fail;
        Kind kind;
        std::string words; // the start of what the screen says
        std::function<void()> heal;
        // The screen keeps its channel: a refused one comes back only with a screen opened on another.
        bool comesBack = true;
        // Written by the agent once history page 1 has answered, before the first connection opens: the
        // first join catches up on it.
        std::string writtenMeanwhile;
    };
    auto& settings = CustomUserDefaultChat::sheard();
    const Case cases[] = {
        {"unknown channel", [&] { settings.saveChannelId(std::string("no-such-channel")); }, Kind::refused,
         "Unknown channel", [&] { settings.saveChannelId(channel); }, false},
        {"hub outage", [&] { server->setHubOutage(true); }, Kind::hubUnavailable,
         "Negotiate answered with status 503", [&] { server->setHubOutage(false); }},
        // A chat opened again whose first negotiation is refused once. Before, the message written between
        // the page and the join showed only after the next drop.
        {"first connection of a reopened chat refused once",
         [&] {
             openOnline();
             writeAndSeeTheAnswer();
             closeScreen();
             server->setHubOutage(true);
         },
         Kind::hubUnavailable, "Negotiate answered with status 503", [&] { server->setHubOutage(false); },
         true, "Written between the page and the join"},
        {"no server", [&] { stopServer(); }, Kind::unreachable, "",
         [&] { ASSERT_TRUE(server->start(port).ok()); }},
        // A root with a path of its own: the routes are put after it, where nothing is served.
        {"wrong path", [&] { pointClientAt(server->baseUrl() + "api/"); }, Kind::wrongAddress,
         "the server answered 404 for " + server->baseUrl() +
             "api/api/ChatHub/GetAccessToken: is the server's "
             "address right?",
         [&] { pointClientAt(server->baseUrl()); }, false},
        {"not an http address", [&] { pointClientAt("ftp://127.0.0.1:" + std::to_string(port) + "/"); },
         Kind::wrongAddress,
         "\"ftp://127.0.0.1:" + std::to_string(port) + "/\" is not an http or https address",
         [&] { pointClientAt(server->baseUrl()); }, false},
        // Something answers there, in plain text: not said as nothing answering.
        {"https at the http server",
         [&] { pointClientAt("https://127.0.0.1:" + std::to_string(port) + "/"); }, Kind::notTls,
         "The server does not speak TLS:", [&] { pointClientAt(server->baseUrl()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        auto& chat = openScreen();
        ASSERT_TRUE(waitUntil([&] { return chat.offlineReason().has_value(); }));
        EXPECT_EQ(chat.offlineReason()->kind, c.kind) << chat.offlineReason()->words;
        EXPECT_TRUE(chat.offlineReason()->words.starts_with(c.words)) << chat.offlineReason()->words;
        EXPECT_FALSE(chat.offlineReason()->words.empty());
        EXPECT_EQ(chat.offlineReason()->words.find("Optional("), std::string::npos);
        EXPECT_TRUE(bannerShown());
        if (!c.writtenMeanwhile.empty()) {
            ASSERT_TRUE(waitUntil([&] { return chat.totalpages > 0 && !chat.isLoading; }));
            ASSERT_TRUE(server
                            ->injectAgentMessage(
                                {.conversationUid = chat.conversationUuID, .content = c.writtenMeanwhile})
                            .ok());
        }
        c.heal();
        if (c.comesBack) {
            ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, ChatViewController::maximumRetryDelay + 5, 0.5));
            EXPECT_FALSE(chat.offlineReason());
        }
        // Shown live, and at the next two openings, as the store and the server hold it.
        for (int opening = 0; !c.writtenMeanwhile.empty() && opening < 3; ++opening) {
            SCOPED_TRACE(opening);
            if (opening > 0) {
                closeScreen();
                auto& again = openOnline();
                ASSERT_TRUE(waitUntil([&] { return again.totalpages > 0 && !again.isLoading; }));
            }
            ASSERT_TRUE(waitUntil(
                [&] { return !screenContents().empty() && screenContents().front() == c.writtenMeanwhile; }));
            const auto stored = store().getAllConversation(screen->conversationUuID);
            ASSERT_FALSE(stored.empty());
            EXPECT_EQ(stored.front().content, c.writtenMeanwhile);
            EXPECT_EQ(stored.size(), serverHistory().size());
            EXPECT_EQ(screenContents().size(), serverHistory().size());
        }
        closeScreen();
    }
}

// The server goes away while the chat is online: once the hub client has given up its own reconnects and the
// screen's restart finds the port refusing connections, nothing answers there, which is not a hub that would
// not open. Once the server is back the screen comes online and has nothing to say.
TEST_F(ChatScreenFailingServerTest, AServerGoneWhileTheChatWasOnlineIsSaidAsNothingAnsweringThere) {
    auto& chat = openOnline();
    stopServer();
    ASSERT_TRUE(advanceUntil([&] { return chat.offlineReason().has_value(); }, 120, 0.5));
    EXPECT_EQ(chat.offlineReason()->kind, OfflineReason::Kind::unreachable) << chat.offlineReason()->words;
    EXPECT_TRUE(chat.offlineReason()->words.starts_with(HubConnectionInterface::cannotConnect))
        << chat.offlineReason()->words;
    EXPECT_TRUE(bannerShown());

    ASSERT_TRUE(server->start(port).ok());
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, ChatViewController::maximumRetryDelay + 5, 0.5));
    EXPECT_FALSE(chat.offlineReason());
}

// A server that answers in part: its hub closes the upgrade, answers it with 500, never answers it or never
// answers the handshake after it; or it takes the access token request and never answers, answers it with
// 500 or with 404 in its own words, or answers 200 with bytes that are not JSON; or every request is answered
// 500; or its port answers bytes that are no HTTP. Each is told apart as a person would act on it, in the
// server's words where its reply has some, those that never answer once the screen has waited for them on its
// clock; the failure text's "Optional(...)" form is never among the words. Before, a closed upgrade read as
// no server there, a hub or a token request that did not answer gave no reason, the reply that did not decode
// was "Optional(200)", a 500 was a refusal of the channel, a 404 in words was a wrong address without them,
// and bytes that are no HTTP were an unsupported URL at an address nothing answers at.
TEST_F(ChatScreenFailingServerTest, WhyTheScreenIsNotOnlineNamesWhatAServerThatAnswersInPartDid) {
    using Kind = OfflineReason::Kind;
    using Scripted = LoopbackServer::Scripted;
    using Behaviour = Scripted::Behaviour;
    const Scripted token{.body = R"({"isSuccess":true,"message":"Success","result":"a-token"})"};
    const Scripted negotiated{
        .body = R"({"connectionId":"c-1","connectionToken":"t-1","negotiateVersion":1,)"
                R"("availableTransports":[{"transport":"WebSockets","transferFormats":["Text"]}]})"};
    const std::string hubPath = "/chatHub";
    struct Case {
        const char* name;
        std::string path; // the route that misbehaves
        Scripted answer;
        bool waits; // it never answers: the screen says so once it has waited
        Kind kind;
        std::string words; // their start
        std::optional<int> status;
        // The words' start once the server goes and the request ends unanswered; empty: not looked at.
        std::string onceItEnds;
    };
    const Case cases[] = {
        {"upgrade closed",
         hubPath,
         {.behaviour = Behaviour::close},
         false,
         Kind::hubUnavailable,
         "The server closed the connection without answering the WebSocket upgrade"},
        {"upgrade answered 500",
         hubPath,
         {.status = 500, .body = "{}"},
         false,
         Kind::hubUnavailable,
         "The WebSocket upgrade was answered with status 500"},
        {"upgrade never answered",
         hubPath,
         {.behaviour = Behaviour::hold},
         true,
         Kind::hubUnavailable,
         "the hub has not answered for 5 s"},
        {"handshake never answered",
         hubPath,
         {.behaviour = Behaviour::upgradeThenHold},
         true,
         Kind::hubUnavailable,
         "the hub has not answered for 5 s"},
        {"token never answered",
         std::string(tokenPath),
         {.behaviour = Behaviour::hold},
         true,
         Kind::notAnswering,
         "the access token request has had no answer for 5 s",
         std::nullopt,
         "the access token request had no answer in 5 s ("},
        {"token answered 500",
         std::string(tokenPath),
         {.status = 500, .body = R"({"isSuccess":false,"message":"The token store is down"})"},
         false,
         Kind::serverFailing,
         "status 500 (the server says: The token store is down)",
         500},
        {"every request answered 500",
         "/",
         {.status = 500,
          .contentType = "text/html",
          .body = "<html><body>Internal Server Error</body></html>"},
         false,
         Kind::serverFailing,
         "status 500",
         500},
        {"token answered 404 in the server's words",
         std::string(tokenPath),
         {.status = 404, .body = R"({"message":"Unknown channel: no chat channel has this id"})"},
         false,
         Kind::refused,
         "status 404 (the server says: Unknown channel: no chat channel has this id)",
         404},
        {"random bytes on the port",
         "/",
         {.behaviour = Behaviour::raw, .body = LoopbackServer::randomBytes()},
         false,
         Kind::notHttp,
         "The reply is not HTTP:"},
        {"token not JSON",
         std::string(tokenPath),
         {.contentType = "text/plain", .body = "\xff\xfe\x01 not JSON"},
         false,
         Kind::unreadableReply,
         "the reply does not decode"},
        {"token not JSON but text",
         std::string(tokenPath),
         {.contentType = "text/html", .body = "<html>Hello</html>"},
         false,
         Kind::unreadableReply,
         "the reply does not decode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LoopbackServer> answersInPart(std::in_place);
        // "/": every route answers so.
        if (c.path != "/") {
            answersInPart->script(std::string(tokenPath), token);
            answersInPart->script(std::string(negotiatePath), negotiated);
        }
        answersInPart->script(c.path, c.answer);
        pointClientAt(answersInPart->url("/"));
        auto& chat = openScreen();
        if (c.waits) {
            // Asked, and not answered: the screen says nothing of it before it has waited.
            ASSERT_TRUE(waitUntil([&] {
                for (const auto& request : answersInPart->requests())
                    if (request.target.starts_with(c.path) && !request.target.starts_with(negotiatePath))
                        return true;
                return false;
            }));
            env.loop().runUntil([] { return false; }, 0.05);
            env.advance(ChatViewController::unansweredSeconds - 1);
            EXPECT_FALSE(chat.offlineReason());
            env.advance(1);
        }
        ASSERT_TRUE(waitUntil([&] { return chat.offlineReason().has_value(); }));
        const auto reason = *chat.offlineReason();
        EXPECT_EQ(reason.kind, c.kind) << reason.words;
        EXPECT_TRUE(reason.words.starts_with(c.words)) << reason.words;
        EXPECT_EQ(reason.words.find("Optional("), std::string::npos) << reason.words;
        EXPECT_EQ(reason.status, c.status);
        // An attempt that failed shows the banner; one that waits is still the screen's first.
        if (!c.waits) EXPECT_TRUE(bannerShown());
        if (!c.onceItEnds.empty()) {
            // The request ends when the server goes: it had waited long, so it is no server that was not
            // there.
            answersInPart.reset();
            ASSERT_TRUE(waitUntil(
                [&] { return chat.offlineReason() && chat.offlineReason()->words != reason.words; }));
            EXPECT_EQ(chat.offlineReason()->kind, c.kind);
            EXPECT_TRUE(chat.offlineReason()->words.starts_with(c.onceItEnds)) << chat.offlineReason()->words;
        }
        closeScreen();
    }
}

} // namespace
} // namespace zorvane::testing
