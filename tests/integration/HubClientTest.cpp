// The hub client against the local chat server, in this process on a free loopback port: the token comes
// from the REST API, the hub traffic is real, and the client's own delays run on the test's manual clock.

#include "integration/ChatServerFixture.h"

#include "platform/foundation/URL.h"
#include "platform/hub/HubConnection.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/hub/HubConnectionDelegate.h"
#include "records/Conversations.h"
#include "records/ConversationsByUUID.h"
#include "records/NewChatMessage.h"
#include "records/ReadReceiptRequest.h"
#include "records/RecieveMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::testing {
namespace {

using namespace std::chrono_literals;
using chatserver::AgentMessage;
using chatserver::ChatSeed;
using chatserver::ChatServer;
using chatserver::ServerConfig;

// Every connection event, in order, and whether any arrived off the main loop.
class RecordingDelegate : public HubConnectionDelegate {
  public:
    explicit RecordingDelegate(MainLoop& loop) : loop_(loop) {}

    void connectionDidOpen(HubConnectionInterface& connection) override {
        note("open");
        openedIds.push_back(connection.connectionId().value_or(""));
    }
    void connectionDidFailToOpen(const Error& error) override {
        note("failed");
        lastError = error;
    }
    void connectionDidClose(const std::optional<Error>& error) override {
        note("closed");
        closeError = error;
    }
    void connectionWillReconnect(const Error& error) override {
        note("reconnecting");
        lastError = error;
    }
    void connectionDidReconnect() override { note("reconnected"); }

    int count(std::string_view event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }

    std::vector<std::string> events;
    std::vector<std::string> openedIds;
    std::optional<Error> lastError;
    std::optional<Error> closeError;
    bool offMain = false;

  private:
    void note(std::string event) {
        if (!loop_.isMainThread()) offMain = true;
        events.push_back(std::move(event));
    }
    MainLoop& loop_;
};

// What one listener received, decoded.
template <class T> struct Inbox {
    std::vector<T> items;
    bool offMain = false;
};

class HubClientTest : public ChatServerTest {
  protected:
    void SetUp() override { startServer(quietConfig()); }

    void TearDown() override {
        if (HasFailure())
            for (const auto& line : log.lines()) std::printf("  log: %s\n", line.c_str());
        if (connection) connection->stop();
        // Lets the closing handshake finish, so the server's stop does not wait for it.
        if (server) env.loop().runUntil([&] { return server->hubConnectionCount() == 0; }, wait);
        env.runUntilIdle();
        connection.reset();
        if (server) server->stop();
        env.runUntilIdle();
    }

    // The channel's hub token, as the widget gets it: from the REST API.
    std::string restToken() {
        Calls<WebResponnse> calls;
        ApiClient::sheard().getAccessTokenByChannelId(channel, onSuccess(calls), onFailure(calls));
        EXPECT_TRUE(waitFor(calls));
        EXPECT_EQ(calls.outcome(), "success");
        return calls.reply && calls.reply->result ? *calls.reply->result : std::string();
    }

    // A connection to the server's hub with the widget's settings; not started.
    std::shared_ptr<HubConnection> build(const std::string& token, bool autoReconnect = true) {
        HubConnectionBuilder builder(*URL::make(server->baseUrl() + "chatHub"));
        builder.withLogging(HubLogLevel::information)
            .withHttpConnectionOptions([token](HttpConnectionOptions& options) {
                options.accessTokenProvider = [token] { return token; };
            })
            .withDelegate(delegate);
        if (autoReconnect) builder.withAutoReconnect();
        return builder.build();
    }

    template <class T> std::shared_ptr<Inbox<T>> listen(const std::string& method) {
        auto inbox = std::make_shared<Inbox<T>>();
        connection->on<T>(method, [this, inbox](T value) {
            if (!env.loop().isMainThread()) inbox->offMain = true;
            inbox->items.push_back(std::move(value));
        });
        return inbox;
    }

    // Builds, starts and waits for the open connection.
    void connect(bool autoReconnect = true) {
        const auto token = restToken();
        ASSERT_FALSE(token.empty());
        connection = build(token, autoReconnect);
        connection->start();
        ASSERT_TRUE(waitUntil([&] { return !delegate->events.empty(); }));
        ASSERT_EQ(delegate->events.back(), "open") << (delegate->lastError ? delegate->lastError->message : "");
    }

    // Invokes and waits for the completion.
    template <class... Args> std::optional<Result<boost::json::value>> invokeAndWait(const std::string& method,
                                                                                    const Args&... arguments) {
        std::optional<Result<boost::json::value>> outcome;
        connection->invoke(method, arguments..., HubConnection::InvocationCompletion(
                                                     [&](Result<boost::json::value> result) { outcome = std::move(result); }));
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); })) << method;
        return outcome;
    }

    // A text message as the widget sends it for a customer known by address.
    NewChatMessage newChat(const std::string& email, const std::string& tempChatId, const std::string& text) const {
        NewChatMessage message;
        message.tempChatId = tempChatId;
        message.customerId = 0;
        message.name = "Mina Okafor";
        message.emailaddress = email;
        message.agentId = 0;
        message.groupId = 0;
        message.message = text;
        message.source = "Mobile_IOS";
        message.conversationUId = "4f1d2a7e-9b3c-4e58-8a61-2c7d9e0b5f13";
        message.isResolved = false;
        message.isWelcomeMessage = false;
        message.connectionId = connection->connectionId().value_or("");
        message.isFromWidget = true;
        message.channelid = channel;
        message.type = "text";
        message.mobileToken = "device-token-1";
        message.timezone = "Europe/Berlin";
        message.topicId = 0;
        message.timestamp = "2024-03-01T10:00:00";
        message.callerAppType = 5;
        return message;
    }

    // Sends a new chat and waits for its acknowledgement.
    Conversations sendNewChat(const std::string& email, const std::string& tempChatId, const std::string& text) {
        auto acks = listen<Conversations>("NewChatReceiver");
        EXPECT_TRUE(connection->send("NewChat", newChat(email, tempChatId, text), true).ok());
        EXPECT_TRUE(waitUntil([&] { return !acks->items.empty(); }));
        return acks->items.empty() ? Conversations{} : acks->items.front();
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>(env.loop());
    std::shared_ptr<HubConnection> connection;
};

TEST_F(HubClientTest, TheRestTokenOpensTheHubAndTheJoinCompletes) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(delegate->openedIds.size(), 1u);
    EXPECT_FALSE(delegate->openedIds[0].empty());
    EXPECT_EQ(connection->connectionId(), delegate->openedIds[0]);
    EXPECT_EQ(connection->state(), HubConnectionState::connected);
    EXPECT_EQ(server->hubConnectionCount(), 1u);

    const auto joined = invokeAndWait("CustomerJoinedFromMobile", channel, std::int64_t{0}, std::string("device-token-1"), 5);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(joined->ok()) << joined->error().message;
    EXPECT_TRUE((*joined)->is_null());

    // The server's refusal is the completion's error, and the connection stays open.
    const auto refused = invokeAndWait("CustomerJoinedFromMobile", std::string("another-channel"), std::int64_t{0},
                                       std::string("device-token-1"), 5);
    ASSERT_TRUE(refused);
    ASSERT_FALSE(refused->ok());
    EXPECT_NE(refused->error().message.find("channel does not match"), std::string::npos) << refused->error().message;
    EXPECT_EQ(connection->state(), HubConnectionState::connected);

    connection->stop();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"open", "closed"}));
    EXPECT_FALSE(delegate->closeError);
    EXPECT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
    EXPECT_FALSE(delegate->offMain);
}

TEST_F(HubClientTest, ATokenTheServerDoesNotKnowFailsToOpen) {
    connection = build("not-a-token");
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"failed"});
    ASSERT_TRUE(delegate->lastError);
    EXPECT_NE(delegate->lastError->message.find("401"), std::string::npos) << delegate->lastError->message;
    EXPECT_EQ(connection->state(), HubConnectionState::disconnected);
    EXPECT_FALSE(connection->connectionId());
    EXPECT_EQ(server->hubConnectionCount(), 0u);
}

TEST_F(HubClientTest, ANewChatIsAcknowledgedEchoedReadTypedAndAnswered) {
    startServer(quietConfig(true));
    ASSERT_NO_FATAL_FAILURE(connect());
    auto acks = listen<Conversations>("NewChatReceiver");
    auto messages = listen<RecieveMessage>("ReceiveMessage");
    auto receipts = listen<ReadReceiptRequest>("ReadReceiptListener");
    auto typing = listen<TypingIndicatorListenerModel>("TypingIndicatorListener");

    ASSERT_TRUE(connection->send("NewChat", newChat("mina@example.test", "temp-1", "Is anyone there?"), true).ok());
    ASSERT_TRUE(waitUntil([&] { return !acks->items.empty() && !messages->items.empty(); }));
    const auto& ack = acks->items.front();
    EXPECT_EQ(ack.tempChatId, "temp-1");
    EXPECT_GT(ack.id.value_or(0), 0);
    EXPECT_EQ(ack.customerConnectionId, connection->connectionId());
    EXPECT_FALSE(ack.errorCode);
    const auto& echo = messages->items.front();
    EXPECT_EQ(echo.tempChatId, "temp-1");
    EXPECT_EQ(echo.id, ack.id);
    EXPECT_EQ(echo.isFromWidget, true);
    EXPECT_EQ(echo.conversationUid, ack.conversationUid);

    // The agent reads the message, types, then replies.
    ASSERT_TRUE(waitUntil([&] { return messages->items.size() >= 2; }));
    ASSERT_EQ(receipts->items.size(), 1u);
    EXPECT_EQ(receipts->items[0].conversationDetailId, ack.id);
    EXPECT_EQ(receipts->items[0].isSeen, true);
    ASSERT_EQ(typing->items.size(), 1u);
    EXPECT_EQ(typing->items[0].conversationUId, ack.conversationUid);
    const auto& reply = messages->items[1];
    EXPECT_EQ(reply.isFromWidget, false);
    EXPECT_GT(reply.id.value_or(0), ack.id.value_or(0));
    EXPECT_NE(reply.content.value_or("").find("Is anyone there?"), std::string::npos);

    EXPECT_FALSE(acks->offMain || messages->offMain || receipts->offMain || typing->offMain);
}

TEST_F(HubClientTest, AQueuedBurstAndASyncComeBackInOneListenerCallEach) {
    ASSERT_NO_FATAL_FAILURE(connect());
    auto bulk = listen<BulkConversationModel>("BulkNewChatListener");
    auto sync = listen<QueueConversationModel>("SyncMessagesListener");

    const std::vector<NewChatMessage> queued{newChat("queue@example.test", "q-1", "first"),
                                             newChat("queue@example.test", "q-2", "second")};
    ASSERT_TRUE(connection->send("BulkNewChat", queued).ok());
    ASSERT_TRUE(waitUntil([&] { return !bulk->items.empty(); }));
    const auto& rows = bulk->items[0].conversationVMList;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].tempChatId, "q-1");
    EXPECT_EQ(rows[1].tempChatId, "q-2");
    const auto customerId = rows[1].customerId.value_or(0);
    const auto lastId = rows[1].id;
    ASSERT_GT(customerId, 0);

    // What the agent wrote after the last message the widget has is what the sync returns.
    const auto agentRow = server->injectAgentMessage(
        AgentMessage{.conversationUid = rows[1].conversationUid.value_or(""), .content = "While you were away"});
    ASSERT_TRUE(agentRow.ok()) << agentRow.error().message;
    ASSERT_TRUE(connection->send("SyncMessages", customerId, lastId, *connection->connectionId()).ok());
    ASSERT_TRUE(waitUntil([&] { return !sync->items.empty(); }));
    ASSERT_TRUE(sync->items[0].listConversationVM);
    ASSERT_EQ(sync->items[0].listConversationVM->size(), 1u);
    EXPECT_EQ(sync->items[0].listConversationVM->at(0).id, agentRow->id);
    EXPECT_EQ(sync->items[0].listConversationVM->at(0).content, "While you were away");
}

TEST_F(HubClientTest, ResolutionAndAForcedLogOutReachTheirListeners) {
    ASSERT_NO_FATAL_FAILURE(connect());
    auto status = listen<ConversationStatusListenerDataModel>("ConversationStatusListener");
    auto logout = listen<std::string>("ForceLogoutListener");
    const auto ack = sendNewChat("resolve@example.test", "r-1", "Thanks, that is all");
    const auto uid = ack.conversationUid.value_or("");
    ASSERT_FALSE(uid.empty());

    const auto resolved = server->resolveConversation(uid);
    ASSERT_TRUE(resolved.ok()) << resolved.error().message;
    ASSERT_TRUE(waitUntil([&] { return !status->items.empty(); }));
    EXPECT_TRUE(status->items[0].isResolved);
    EXPECT_EQ(status->items[0].conversationUid, uid);
    // The conversation's number, not the id of the resolution's record.
    EXPECT_EQ(status->items[0].conversationId, resolved->conversationId);
    EXPECT_NE(status->items[0].conversationId, resolved->id);

    EXPECT_EQ(server->forceLogout("Signed out by the organisation"), 1u);
    ASSERT_TRUE(waitUntil([&] { return !logout->items.empty(); }));
    EXPECT_EQ(logout->items, std::vector<std::string>{"Signed out by the organisation"});
    EXPECT_EQ(connection->state(), HubConnectionState::connected) << "the widget, not the client, acts on it";
}

TEST_F(HubClientTest, ALostConnectionReconnectsWithANewIdAndRejoinsTheConversation) {
    ASSERT_NO_FATAL_FAILURE(connect());
    auto messages = listen<RecieveMessage>("ReceiveMessage");
    const auto ack = sendNewChat("drop@example.test", "d-1", "hello");
    ASSERT_TRUE(waitUntil([&] { return !messages->items.empty(); })); // the echo
    const auto firstId = *connection->connectionId();

    ASSERT_EQ(server->dropHubConnections(), 1u);
    // The first retry waits 0 s, so the new connection follows without moving the clock.
    ASSERT_TRUE(waitUntil([&] { return delegate->count("reconnected") == 1; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"open", "reconnecting", "reconnected"}));
    ASSERT_TRUE(connection->connectionId());
    EXPECT_NE(*connection->connectionId(), firstId);
    EXPECT_EQ(server->hubConnectionCount(), 1u);

    // After the widget's rejoin, the agent's messages reach the new connection, and the sync fills the gap.
    const auto joined =
        invokeAndWait("CustomerJoinedFromMobile", channel, ack.customerId.value_or(0), std::string("device-token-1"), 5);
    ASSERT_TRUE(joined && joined->ok());
    ASSERT_TRUE(server->injectAgentMessage(AgentMessage{.conversationUid = ack.conversationUid.value_or(""),
                                                        .content = "Welcome back"})
                    .ok());
    ASSERT_TRUE(waitUntil([&] { return messages->items.size() == 2; }));
    EXPECT_EQ(messages->items[1].content, "Welcome back");
    EXPECT_FALSE(delegate->offMain || messages->offMain);
}

TEST_F(HubClientTest, AServerRestartIsBridgedByTheRetryDelaysOnTheClientsClock) {
    ASSERT_NO_FATAL_FAILURE(connect());
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return delegate->count("reconnecting") == 1; }));
    ASSERT_TRUE(delegate->lastError);
    EXPECT_NE(delegate->lastError->message.find("Server is shutting down"), std::string::npos)
        << delegate->lastError->message;
    // The immediate retry finds nobody listening; the next one waits 2 s on the client's clock.
    ASSERT_TRUE(waitUntil([&] { return logContains("Reconnect attempt 1 failed"); }));
    ASSERT_TRUE(server->start(port).ok()); // the same server: it still knows the token
    EXPECT_FALSE(env.loop().runUntil([&] { return delegate->count("reconnected") > 0; }, 0.3));
    EXPECT_EQ(connection->state(), HubConnectionState::reconnecting);

    env.advance(1.9);
    EXPECT_FALSE(env.loop().runUntil([&] { return delegate->count("reconnected") > 0; }, 0.2));
    env.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return delegate->count("reconnected") == 1; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"open", "reconnecting", "reconnected"}));
    EXPECT_EQ(server->hubConnectionCount(), 1u);
    const auto joined = invokeAndWait("CustomerJoinedFromMobile", channel, std::int64_t{0}, std::string("device"), 5);
    EXPECT_TRUE(joined && joined->ok());
}

TEST_F(HubClientTest, RetriesGiveUpWithACloseAndTheSameConnectionStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(connect());
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return logContains("Reconnect attempt 1 failed"); }));
    env.advance(2);
    ASSERT_TRUE(waitUntil([&] { return logContains("Reconnect attempt 2 failed"); }));
    env.advance(10);
    ASSERT_TRUE(waitUntil([&] { return logContains("Reconnect attempt 3 failed"); }));
    env.advance(30);
    ASSERT_TRUE(waitUntil([&] { return delegate->count("closed") == 1; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"open", "reconnecting", "closed"}));
    ASSERT_TRUE(delegate->closeError);
    EXPECT_NE(delegate->closeError->message.find("gave up after 4 attempts"), std::string::npos)
        << delegate->closeError->message;
    EXPECT_EQ(connection->state(), HubConnectionState::disconnected);
    EXPECT_FALSE(connection->connectionId());

    // As the widget does after a close: the same connection, its token and listeners, started again.
    ASSERT_TRUE(server->start(port).ok());
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return delegate->count("open") == 2; }));
    EXPECT_EQ(delegate->openedIds.size(), 2u);
    EXPECT_NE(delegate->openedIds[0], delegate->openedIds[1]);
}

TEST_F(HubClientTest, WithoutAutomaticReconnectAServerStopClosesWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(connect(false));
    std::optional<Result<boost::json::value>> pending;
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return delegate->count("closed") == 1; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"open", "closed"}));
    ASSERT_TRUE(delegate->closeError);
    EXPECT_NE(delegate->closeError->message.find("Server is shutting down"), std::string::npos)
        << delegate->closeError->message;
    EXPECT_FALSE(connection->connectionId());

    // Calls on the closed connection fail, and their completions still come from the loop.
    EXPECT_FALSE(connection->send("SyncMessages", 1, 2, std::string("x")).ok());
    connection->invoke("CustomerJoinedFromMobile", channel, 0, std::string("device"), 5,
                       HubConnection::InvocationCompletion([&](Result<boost::json::value> r) { pending = std::move(r); }));
    EXPECT_FALSE(pending);
    env.runUntilIdle();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->ok());
}

// A call past the server's limit ends the connection with the server's own close, which names the limit,
// however long the call: the server answers before the widget has written it all.
TEST_F(HubClientTest, ACallPastTheServersLimitEndsWithTheServersCloseNamingIt) {
    constexpr std::size_t limit = 32 * 1024;
    for (const std::size_t bytes : {std::size_t{5'000'000}, std::size_t{200'000}}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        auto config = quietConfig();
        config.hubMaxMessageBytes = limit;
        startServer(config);
        delegate = std::make_shared<RecordingDelegate>(env.loop());
        ASSERT_NO_FATAL_FAILURE(connect(false));
        ASSERT_TRUE(
            connection->send("NewChat", newChat("big@example.test", "b-1", std::string(bytes, 'x')), true)
                .ok());
        ASSERT_TRUE(waitUntil([&] { return delegate->count("closed") == 1; }));
        ASSERT_TRUE(delegate->closeError);
        const auto close = HubConnectionInterface::serverClose(*delegate->closeError);
        ASSERT_TRUE(close) << delegate->closeError->message;
        EXPECT_NE(
            close->words.find("The message exceeds the maximum size of " + std::to_string(limit) + " bytes"),
            std::string::npos)
            << close->words;
        connection.reset();
    }
}

} // namespace
} // namespace zorvane::testing
