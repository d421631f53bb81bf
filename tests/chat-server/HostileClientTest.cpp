// What a hostile client tries against the server: another customer's data, tables grown without end,
// connection slots held by idle requests, and negotiations that crowd out another client.

#include "HubFixture.h"

#include "platform/foundation/UUID.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace zorvane::chatserver::test {
namespace {

using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

class HostileClientTest : public HubFixture {
  protected:
    // A connection token negotiated with `bearer`.
    std::string negotiate(std::string_view bearer) {
        TestHttpClient http(port);
        const auto reply = http.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1", bearer, "");
        EXPECT_TRUE(reply && reply->status == 200);
        return reply && reply->status == 200
                   ? std::string(boost::json::parse(reply->body).at("connectionToken").as_string())
                   : std::string();
    }

    // The status line of a WebSocket upgrade with this connection token.
    std::string upgrade(std::string_view connectionToken, std::string_view bearer) {
        RawConnection raw(port, 500ms);
        raw.send("GET /chatHub?id=" + queryValue(connectionToken) +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                 "Authorization: Bearer " + std::string(bearer) + "\r\n\r\n");
        const auto received = raw.readUntilClosed();
        return received.bytes.substr(0, received.bytes.find("\r\n"));
    }
};

TEST_F(HostileClientTest, ASecondTokenCannotReadFollowOrWriteTheFirstCustomersConversation) {
    auto alice = connected();
    ASSERT_TRUE(alice->invoke("NewChat", array{newChat("alice@example.test", "a-1", "my secret"), true}));
    const auto ack = alice->waitForCall("NewChatReceiver");
    ASSERT_TRUE(ack && ack->as_object().contains("customerId"));
    const auto aliceId = ack->at("customerId").as_int64();
    const std::string aliceUid(ack->at("conversationUid").as_string());
    ASSERT_TRUE(alice->waitForCall("ReceiveMessage"));

    // Bob's token is bound to Bob by its first use.
    auto bob = std::make_unique<TestHubClient>(port);
    const auto bobToken = token();
    ASSERT_TRUE(bob->connect(bobToken));
    ASSERT_TRUE(bob->invoke("NewChat", array{newChat("bob@example.test", "b-1", "hello"), true}, "own"));
    ASSERT_TRUE(bob->waitFor([](const object& r) { return isCompletion(r, "own"); }));

    for (const auto& query : {"Email=" + queryValue("ALICE@example.test"), "customerId=" + std::to_string(aliceId),
                              "Email=" + queryValue("dave@example.test")}) {
        SCOPED_TRACE(query);
        TestHttpClient http(port);
        const auto reply = http.get("/api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=50&" + query, bobToken);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 403);
        EXPECT_EQ(reply->body.find("my secret"), std::string::npos);
    }
    TestHttpClient http(port);
    EXPECT_EQ(http.get("/api/Topic/GetTopicsByEmail?Email=alice%40example.test", bobToken)->status, 403);

    auto intoAlice = newChat("", "x-1", "written by bob");
    intoAlice["conversationUId"] = aliceUid;
    const std::pair<const char*, array> calls[] = {
        {"SyncMessages", array{aliceId, 0, bob->connectionId()}},
        {"SyncMessages", array{0, aliceId, bob->connectionId()}},
        {"NewChat", array{newChat("alice@example.test", "x-2", "written by bob"), true}},
        {"NewChat", array{newChat("", "x-3", "written by bob", aliceId), true}},
        {"NewChat", array{intoAlice, true}},
        {"NewChat", array{newChat("carol@example.test", "x-4", "a customer of bob's making"), true}},
        {"BulkNewChat", array{boost::json::value(array{newChat("alice@example.test", "x-5", "written by bob")})}},
        {"SendPrivateMessage", array{object{{"conversationUid", aliceUid}, {"message", "written by bob"},
                                            {"type", "text"}, {"tempChatId", "x-6"}, {"voiceDuration", ""}}}},
        {"ReadReceipt", array{object{{"conversationUId", aliceUid}, {"id", aliceId}, {"isSeen", true}}}},
        {"IndicateTyping", array{object{{"conversationUId", aliceUid}, {"name", "bob"}, {"id", aliceId}}, true}},
        {"ConversationFeedback", array{object{{"conversationUid", aliceUid}, {"feedback", "bad"}, {"rating", 1},
                                                    {"callerAppType", 5}, {"isSatisfied", false}}}},
        {"CustomerJoinedFromMobile", array{defaultChannel, aliceId, "device", 5}},
    };
    int n = 0;
    for (const auto& [method, arguments] : calls) {
        const auto id = "bad-" + std::to_string(++n);
        SCOPED_TRACE(std::string(method) + " " + id);
        ASSERT_TRUE(bob->invoke(method, arguments, id));
        const auto completion = bob->waitFor([&](const object& r) { return isCompletion(r, id); });
        ASSERT_TRUE(completion);
        ASSERT_TRUE(completion->contains("error"));
        EXPECT_NE(completion->at("error").as_string().find("another customer"), std::string::npos);
    }

    // Nothing changed: Alice's conversation holds her message only, Carol was never made, and what the
    // agent writes to Alice reaches Alice alone.
    EXPECT_FALSE(server->state().findByEmail("carol@example.test"));
    EXPECT_FALSE(server->state().findByEmail("dave@example.test")); // a read made no customer
    EXPECT_EQ(server->hub().customerTypingCount(aliceUid), 0u);
    ASSERT_TRUE(server->injectAgentMessage(AgentMessage{.conversationUid = aliceUid, .content = "for alice"}).ok());
    EXPECT_TRUE(alice->waitForCall("ReceiveMessage"));
    ASSERT_TRUE(bob->invoke("CustomerJoinedFromMobile", array{defaultChannel, 0, "device", 5}, "sync"));
    ASSERT_TRUE(bob->waitFor([](const object& r) { return isCompletion(r, "sync"); }));
    while (const auto record = bob->next(50ms)) {
        EXPECT_FALSE(record->contains("target") && record->at("target") == "ReceiveMessage" &&
                     record->at("arguments").at(0).at("content") == "for alice");
    }
    const auto rows = history("alice@example.test");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].content, "my secret");
    EXPECT_EQ(rows[1].isSeen, false);
    EXPECT_EQ(rows[0].content, "for alice");
}

TEST_F(HostileClientTest, TypingWithFreshIdsKeepsTheServersTablesBounded) {
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("typist@example.test", "t-1", "hi"), true}));
    const auto ack = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(ack);
    const std::string uid(ack->at("conversationUid").as_string());
    const auto before = server->state().sizes();

    for (int i = 0; i < 200; ++i) {
        // Ids past the sane length are refused; short fresh ones name no conversation and are let go.
        const auto fresh = UUID::random().uuidString() + (i % 2 ? std::string(4000, 'x') : std::string());
        const auto id = "t" + std::to_string(i);
        ASSERT_TRUE(client->invoke("IndicateTyping", array{object{{"conversationUId", fresh}, {"name", "x"}, {"id", 1}}, true}, id));
        const auto completion = client->waitFor([&](const object& r) { return isCompletion(r, id); });
        ASSERT_TRUE(completion);
        EXPECT_EQ(completion->contains("error"), i % 2 == 1) << i;
    }
    ASSERT_TRUE(client->invoke("IndicateTyping", array{object{{"conversationUId", uid}, {"name", "x"}, {"id", 1}}, true}, "own"));
    ASSERT_TRUE(client->waitFor([](const object& r) { return isCompletion(r, "own"); }));

    EXPECT_EQ(server->hub().typingEntries(), 1u);
    EXPECT_EQ(server->hub().customerTypingCount(uid), 1u);
    const auto after = server->state().sizes();
    EXPECT_EQ(after.customers, before.customers);
    EXPECT_EQ(after.conversations, before.conversations);
}

TEST_F(HostileClientTest, IdleHalfSentRequestsDoNotLockOutANewClient) {
    auto config = quietConfig();
    config.maxHttpConnections = 8;
    config.maxHttpConnectionsPerAddress = 8;
    config.reclaimIdleAfter = 0ms;
    config.maxHubConnectionsPerToken = 1;
    startServer(config);
    const auto bearer = token();
    TestHubClient hub(port); // the hub's budget is its own: the idle requests below take nothing from it
    ASSERT_TRUE(hub.connect(bearer));

    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 12; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port, 5s));
        ASSERT_TRUE(idle.back()->send("GET /api/Organization/GetOrganization HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    TestHttpClient client(port);
    const auto reply = client.get("/api/Organization/GetOrganization", bearer);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_LE(server->connections().size(ConnectionRegistry::Kind::http), 8u);
    EXPECT_EQ(server->connections().size(ConnectionRegistry::Kind::hub), 1u);
    EXPECT_TRUE(idle.front()->readUntilClosed().closedByPeer); // the oldest gave its slot away

    // One token is held to its share of hub connections.
    TestHubClient second(port);
    EXPECT_FALSE(second.open(bearer));
    EXPECT_EQ(second.lastStatus(), 429);
}

TEST_F(HostileClientTest, AHalfSentHeadIsClosedAfterTheHeadTimeout) {
    auto config = quietConfig();
    config.requestHeadTimeout = 100ms; // the body and idle time-out stays at its long default
    startServer(config);
    RawConnection halfway(port, 5s);
    ASSERT_TRUE(halfway.send("GET /api/Organization/GetOrganization HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    const auto received = halfway.readUntilClosed();
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_EQ(received.bytes, "");
}

TEST_F(HostileClientTest, AFloodOfNegotiationsDoesNotEvictAnotherClientsPendingConnection) {
    const auto victim = token();
    const auto pending = negotiate(victim);
    ASSERT_FALSE(pending.empty());
    const auto flooder = token();
    for (int i = 0; i < 300; ++i) ASSERT_FALSE(negotiate(flooder).empty());
    EXPECT_LE(server->hub().pendingNegotiations(), 1 + server->config().hubMaxPendingPerToken);
    EXPECT_EQ(upgrade(pending, victim), "HTTP/1.1 101 Switching Protocols");
}

} // namespace
} // namespace zorvane::chatserver::test
