// What a hostile client tries against the server: another customer's data, tables grown without end,
// connection slots held by idle requests, and negotiations that crowd out another client.

#include "HubFixture.h"
#include "HubFrameReader.h"

#include "platform/foundation/UUID.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <thread>

namespace zorvane::chatserver::test {
namespace {

using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

// A clock for the server's admission rules that moves only when the test moves it.
class ManualClock {
  public:
    std::function<std::chrono::steady_clock::time_point()> function() const {
        return [ticks = ticks_] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ticks->load())); };
    }
    void advance(std::chrono::nanoseconds by) { *ticks_ += by.count(); }

  private:
    std::shared_ptr<std::atomic<std::int64_t>> ticks_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

class HostileClientTest : public HubFixture {
  protected:
    // The status of a negotiation with `bearer`, and the connection token it handed out.
    std::pair<int, std::string> tryNegotiate(std::string_view bearer) {
        TestHttpClient http(port);
        const auto reply = http.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1", bearer, "");
        if (!reply) return {0, {}};
        if (reply->status != 200) return {reply->status, {}};
        return {200, std::string(boost::json::parse(reply->body).at("connectionToken").as_string())};
    }

    // A connection token negotiated with `bearer`.
    std::string negotiate(std::string_view bearer) {
        auto [status, connectionToken] = tryNegotiate(bearer);
        EXPECT_EQ(status, 200);
        return connectionToken;
    }

    // Alice's first message, "my secret", from a connection with a token of her own (its echo taken).
    struct Written {
        std::unique_ptr<TestHubClient> client;
        std::int64_t customerId = 0;
        std::string conversationUid;
        std::int64_t messageId = 0;
    } aliceWrote;
    void aliceWrites() {
        aliceWrote.client = connected();
        ASSERT_TRUE(aliceWrote.client->invoke("NewChat", array{newChat("alice@example.test", "a-1", "my secret"), true}));
        const auto ack = aliceWrote.client->waitForCall("NewChatReceiver");
        ASSERT_TRUE(ack && ack->as_object().contains("customerId"));
        aliceWrote.customerId = ack->at("customerId").as_int64();
        aliceWrote.conversationUid = std::string(ack->at("conversationUid").as_string());
        aliceWrote.messageId = ack->at("id").as_int64();
        ASSERT_TRUE(aliceWrote.client->waitForCall("ReceiveMessage"));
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
    ASSERT_NO_FATAL_FAILURE(aliceWrites());
    auto& alice = aliceWrote.client;
    const auto aliceId = aliceWrote.customerId;
    const auto aliceUid = aliceWrote.conversationUid;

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

TEST_F(HostileClientTest, OnlyAnAddressBindsAFreshToken) {
    ASSERT_NO_FATAL_FAILURE(aliceWrites());
    auto& alice = aliceWrote.client;
    const auto aliceId = aliceWrote.customerId;
    const auto aliceUid = aliceWrote.conversationUid;
    const auto aliceMessageId = aliceWrote.messageId;

    // A fresh token that names Alice by her id or her conversation (both learnt or guessed) gets nothing.
    const auto fresh = token();
    TestHttpClient http(port);
    const auto reply = http.get("/api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=50&customerId=" +
                                    std::to_string(aliceId),
                                fresh);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 403);
    EXPECT_EQ(reply->body.find("my secret"), std::string::npos);

    TestHubClient mallory(port);
    ASSERT_TRUE(mallory.connect(fresh));
    auto intoAlice = newChat("", "m-2", "written by mallory");
    intoAlice["conversationUId"] = aliceUid;
    const std::pair<const char*, array> calls[] = {
        {"SyncMessages", array{aliceId, 0, mallory.connectionId()}},
        {"NewChat", array{newChat("", "m-1", "written by mallory", aliceId), true}},
        {"NewChat", array{intoAlice, true}},
        {"SendPrivateMessage", array{object{{"conversationUid", aliceUid}, {"message", "written by mallory"},
                                            {"type", "text"}, {"tempChatId", "m-3"}, {"voiceDuration", ""}}}},
        {"ReadReceipt", array{object{{"conversationUId", aliceUid}, {"conversationDetailId", aliceMessageId}}}},
    };
    int n = 0;
    for (const auto& [method, arguments] : calls) {
        const auto id = "m-" + std::to_string(++n);
        SCOPED_TRACE(std::string(method) + " " + id);
        ASSERT_TRUE(mallory.invoke(method, arguments, id));
        const auto completion = mallory.waitFor([&](const object& r) { return isCompletion(r, id); });
        ASSERT_TRUE(completion);
        ASSERT_TRUE(completion->contains("error"));
        EXPECT_NE(completion->at("error").as_string().find("no customer yet"), std::string::npos);
    }
    // A join by Alice's number completes (a widget's join may overtake its history request) but binds nothing.
    ASSERT_TRUE(mallory.invoke("CustomerJoinedFromMobile", array{defaultChannel, aliceId, "device", 5}, "m-join"));
    ASSERT_TRUE(mallory.waitFor([&](const object& r) { return isCompletion(r, "m-join"); }));
    EXPECT_EQ(server->state().customerOfToken(fresh), std::nullopt);
    // What the agent writes to Alice does not reach the unbound connection.
    ASSERT_TRUE(server->injectAgentMessage(AgentMessage{.conversationUid = aliceUid, .content = "for alice"}).ok());
    EXPECT_TRUE(alice->waitForCall("ReceiveMessage"));
    while (const auto record = mallory.next(50ms)) EXPECT_FALSE(record->contains("target") && record->at("target") == "ReceiveMessage");
    const auto rows = history("alice@example.test");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].isSeen, false);

    // The address, the identity the widget holds, is what binds.
    TestHubClient again(port);
    ASSERT_TRUE(again.connect(fresh));
    ASSERT_TRUE(again.invoke("NewChat", array{newChat("mallory@example.test", "m-9", "hello"), true}, "own"));
    const auto own = again.waitFor([](const object& r) { return isCompletion(r, "own"); });
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->contains("error"));
    EXPECT_EQ(server->state().customerOfToken(fresh), "mallory@example.test");
}

TEST_F(HostileClientTest, IdleHubConnectionsThatNeverJoinedGiveWayToANewWidget) {
    auto config = quietConfig();
    config.maxHubConnections = 4;
    config.maxHubConnectionsPerAddress = 4;
    startServer(config);
    // A widget that joined keeps its connection whatever comes after it.
    auto widget = connected();
    ASSERT_TRUE(widget->invoke("NewChat", array{newChat("widget@example.test", "w-1", "hi"), true}, "joined"));
    const auto joined = widget->waitFor([](const object& r) { return isCompletion(r, "joined"); });
    ASSERT_TRUE(joined);
    ASSERT_FALSE(joined->contains("error"));

    // Idle connections fill the rest of the budget, and more keep coming: each takes the slot of the
    // oldest idle one, and every new widget gets in.
    std::deque<std::unique_ptr<TestHubClient>> idle;
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        idle.push_back(connected());
        if (idle.size() > 3) {
            EXPECT_TRUE(idle.front()->waitForClose(5s));
            idle.pop_front();
        }
    }
    EXPECT_LE(server->connections().size(ConnectionRegistry::Kind::hub), 4u);
    const auto uid = server->state().findByEmail("widget@example.test")->conversationUid;
    ASSERT_TRUE(server->injectAgentMessage(AgentMessage{.conversationUid = uid, .content = "still here"}).ok());
    const auto message = widget->waitFor([](const object& r) {
        return r.contains("target") && r.at("target") == "ReceiveMessage" &&
               r.at("arguments").at(0).at("content") == "still here";
    });
    EXPECT_TRUE(message);

    // With every slot joined, a newcomer is refused instead.
    int n = 0;
    for (auto& client : idle) {
        const auto email = "idle" + std::to_string(++n) + "@example.test";
        ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "i-1", "hi"), true}, "join"));
        ASSERT_TRUE(client->waitFor([](const object& r) { return isCompletion(r, "join"); }));
    }
    TestHubClient late(port);
    EXPECT_FALSE(late.open(token()));
    EXPECT_EQ(late.lastStatus(), 429);
}

// What the server queues for a connection is bounded in bytes, not records: a healthy widget that gets
// thousands of read receipts in one burst keeps its connection, as does one that stopped reading while
// what waits for it is small; once what waits for a stalled connection passes the bound, it is dropped,
// and the customer's other connection goes on.
TEST_F(HostileClientTest, AStalledReaderIsDroppedOnlyPastTheByteBoundWhileABurstyHealthyClientStays) {
    const std::string email = "bursty@example.test";
    std::unique_ptr<TestHubClient> stalled, healthy;
    std::string uid;
    // A server whose agent answers, with two connections of one customer that joined; the first then
    // reads nothing more.
    const auto start = [&](std::size_t queuedBytes) {
        stalled.reset();
        healthy.reset();
        auto config = quietConfig();
        config.agentEnabled = true;
        config.hubMaxQueuedBytes = queuedBytes;
        startServer(config);
        stalled = connected();
        ASSERT_TRUE(stalled->invoke("NewChat", array{newChat(email, "s-1", "hi"), true}));
        ASSERT_TRUE(stalled->waitForCall("NewChatReceiver"));
        ASSERT_TRUE(stalled->waitForCall("ReadReceiptListener"));
        uid = server->state().findByEmail(email)->conversationUid;
        healthy = connected();
        ASSERT_TRUE(healthy->invoke("NewChat", array{newChat(email, "h-1", "hello"), true}));
        ASSERT_TRUE(healthy->waitForCall("NewChatReceiver"));
        ASSERT_TRUE(healthy->waitForCall("ReadReceiptListener"));
    };

    // With the default bound: texts kept unread, then a bulk, which the agent answers with a read receipt
    // for each of them at once, more than a bound of 4,096 records took.
    start(ServerConfig{}.hubMaxQueuedBytes);
    constexpr int burst = 4200;
    std::vector<CustomerMessage> unread;
    for (int i = 0; i < burst; ++i) unread.push_back({.conversationUid = uid, .content = "unread " + std::to_string(i)});
    ASSERT_TRUE(server->state().addCustomerMessages(unread).ok());
    for (const char* id : {"bulk", "after"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(healthy->invoke("BulkNewChat", array{boost::json::value(array{newChat(email, id, id)})}));
        const auto bulk = healthy->waitForCall("BulkNewChatListener");
        ASSERT_TRUE(bulk);
        EXPECT_EQ(bulk->at("conversationVMList").as_array().size(), 1u);
        const int expected = std::string_view(id) == "bulk" ? burst + 1 : 1;
        int receipts = 0;
        while (receipts < expected && healthy->waitForCall("ReadReceiptListener")) ++receipts;
        EXPECT_EQ(receipts, expected);
        EXPECT_EQ(server->hub().connectionCount(), 2u);
    }

    // With a small bound: large agent messages to the connection that reads nothing, far past the bound and
    // what the kernel holds for it.
    constexpr std::size_t bound = 2 << 20;
    start(bound);
    const std::string large(600 * 1024, 'x');
    std::size_t sent = 0;
    while (sent < 40 && server->hub().connectionCount() == 2) {
        SCOPED_TRACE(sent);
        ASSERT_TRUE(server->injectAgentMessage(AgentMessage{.conversationUid = uid, .content = large}).ok());
        ASSERT_TRUE(healthy->waitForCall("ReceiveMessage"));
        ++sent;
    }
    EXPECT_GT(sent * large.size(), bound);
    EXPECT_TRUE(stalled->waitForClose(10s));
    ASSERT_TRUE(healthy->invoke("NewChat", array{newChat(email, "last", "still here"), true}));
    EXPECT_TRUE(healthy->waitForCall("NewChatReceiver"));
    EXPECT_EQ(server->hub().connectionCount(), 1u);
}

// A record is counted with its separator, as the common hub server counts it and as the widget does: a record
// of 4095 bytes passes a limit of 4096, one of 4096 does not, whether the separator comes with it or in a frame of
// its own.
TEST(HubFrameReaderTest, ARecordCountsWithItsSeparator) {
    struct Case {
        std::size_t recordBytes;
        bool separatorApart;
        bool passes;
    };
    for (const auto& c : {Case{4095, false, true}, Case{4095, true, true}, Case{4096, false, false},
                          Case{4096, true, false}}) {
        SCOPED_TRACE(std::to_string(c.recordBytes) + (c.separatorApart ? " apart" : " together"));
        HubFrameReader reader(4096);
        std::vector<std::string> records;
        const std::string record(c.recordBytes, 'x');
        bool fits = c.separatorApart ? reader.append(record, records) && reader.append("\x1e", records)
                                     : reader.append(record + "\x1e", records);
        EXPECT_EQ(fits, c.passes);
        EXPECT_EQ(records.size(), c.passes ? 1u : 0u);
    }
}

// A message past the record limit is answered with the close message naming the limit, then the WebSocket
// close, however long the WebSocket message carrying it, however it is cut into frames and however long it
// takes to write: the server reads it through in pieces, holding no more than a piece and a record's worth,
// so that the client's write completes and it reads why.
TEST_F(HostileClientTest, AMessagePastTheLimitIsRefusedWithTheCloseMessageWhateverItsLength) {
    constexpr std::size_t readPiece = 64 * 1024;
    struct Case {
        std::size_t limit;
        std::size_t messageBytes;
        // 0: written at once in the client's own frames of 4 KiB; else in this many frames, each after a
        // pause.
        int frames;
        std::chrono::milliseconds pause;
    };
    const Case cases[] = {
        {4096, 5000, 0, 0ms},
        {32 * 1024, 200 * 1000, 0, 0ms},
        {32 * 1024, 5 * 1000 * 1000, 0, 0ms},
        {ServerConfig{}.hubMaxMessageBytes, 5 * 1000 * 1000, 0, 0ms},
        // One frame: a read could take as much of it as the socket holds.
        {4096, 5 * 1000 * 1000, 1, 0ms},
        // About a second, as over a working uplink: longer than the close handshake alone is given.
        {32 * 1024, 5 * 1000 * 1000, 25, 40ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.messageBytes) + " bytes at a limit of " + std::to_string(c.limit) +
                     " in " + std::to_string(c.frames) + " frames");
        auto config = quietConfig();
        config.hubMaxMessageBytes = c.limit;
        startServer(config);
        auto client = connected();
        const auto arguments =
            array{newChat("big@example.test", "t", std::string(c.messageBytes, 'x')), true};
        if (c.frames == 0) {
            ASSERT_TRUE(client->invoke("NewChat", arguments));
        } else {
            const std::string record =
                boost::json::serialize(object{{"type", 1}, {"target", "NewChat"}, {"arguments", arguments}}) +
                "\x1e";
            const auto frameBytes = (record.size() + c.frames - 1) / c.frames;
            for (std::size_t at = 0; at < record.size(); at += frameBytes) {
                if (at > 0) std::this_thread::sleep_for(c.pause);
                ASSERT_TRUE(client->sendPiece(std::string_view(record).substr(at, frameBytes),
                                              at + frameBytes >= record.size()))
                    << "cut at byte " << at;
            }
        }
        const auto close = client->waitFor([](const object& r) { return r.at("type").as_int64() == 7; });
        ASSERT_TRUE(close);
        EXPECT_EQ(close->at("error").as_string(),
                  "Connection closed with an error. The message exceeds the maximum size of " +
                      std::to_string(c.limit) + " bytes.");
        EXPECT_TRUE(client->waitForClose(3s));
        EXPECT_LE(server->hub().largestHeldBytes(), c.limit + readPiece);
    }
}

// However slowly the rest of a refused message keeps coming, it buys no time: the connection is cut a fixed
// time after the close, and a stop meanwhile takes no longer than with any other client.
TEST_F(HostileClientTest, TheRestOfARefusedMessageTrickledOnIsCutAFixedTimeAfterTheClose) {
    struct Case {
        const char* name;
        std::chrono::milliseconds grace;
        bool stops;
    };
    const Case cases[] = {
        {"left to the grace", 300ms, false},
        {"the server stopping within the default grace", ServerConfig{}.hubRefusedMessageGrace, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = quietConfig();
        config.hubMaxMessageBytes = 4096;
        config.hubRefusedMessageGrace = c.grace;
        startServer(config);
        auto client = connected();
        ASSERT_TRUE(client->sendPiece(std::string(8192, 'x'), false));
        const auto close = client->waitFor([](const object& r) { return r.at("type").as_int64() == 7; });
        ASSERT_TRUE(close);
        EXPECT_EQ(close->at("error").as_string(),
                  "Connection closed with an error. The message exceeds the maximum size of 4096 bytes.");
        if (c.stops) stopWithin(1s);
        // A byte every 50 ms, for two seconds at most: far more often than a deadline that each piece
        // restarted would ever run out.
        bool cut = false;
        for (int i = 0; i < 40 && !cut; ++i) {
            std::this_thread::sleep_for(50ms);
            cut = !client->sendPiece("x", false);
        }
        EXPECT_TRUE(cut);
    }
}

// The bound counts the record being queued: a record that would take a connection's queue past it drops
// the connection, as a stalled reader's growing queue does, even when nothing else waits; one within it goes
// out.
TEST_F(HostileClientTest, ARecordIsQueuedOnlyWhenItFitsWithinTheByteBoundItself) {
    constexpr std::size_t bound = 64 * 1024;
    struct Case {
        const char* name;
        std::size_t contentBytes;
        bool kept;
    };
    const Case cases[] = {
        {"a record well within the bound", bound / 2, true},
        {"a record just past the bound by itself", bound + 1, false},
        {"a record far past the bound", 4 * bound, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = quietConfig();
        config.hubMaxQueuedBytes = bound;
        startServer(config);
        const std::string email = "bounded@example.test";
        auto client = connected();
        ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "b-1", "hi"), true}));
        ASSERT_TRUE(client->waitForCall("NewChatReceiver"));
        const auto uid = server->state().findByEmail(email)->conversationUid;
        const AgentMessage message{.conversationUid = uid, .content = std::string(c.contentBytes, 'x')};
        ASSERT_TRUE(server->injectAgentMessage(message).ok());
        if (c.kept) {
            // After the echo of the customer's own text.
            EXPECT_TRUE(client->waitFor([&](const object& r) {
                return r.contains("target") && r.at("target") == "ReceiveMessage" &&
                       r.at("arguments").at(0).at("content").as_string().size() == c.contentBytes;
            }));
            EXPECT_EQ(server->hub().connectionCount(), 1u);
        } else {
            EXPECT_TRUE(client->waitForClose(10s));
        }
    }
}

TEST_F(HostileClientTest, HalfSentRequestsYieldToEveryNewClient) {
    auto config = quietConfig();
    config.maxHttpConnections = 4;
    config.maxHttpConnectionsPerAddress = 4;
    // Kept-alive connections keep their slots throughout: only the half-sent ones may give way.
    config.reclaimIdleAfter = std::chrono::hours(1);
    startServer(config);
    const auto bearer = token();

    // Half-sent requests keep arriving, faster than any wait a slot could be held for.
    std::vector<std::unique_ptr<RawConnection>> flood;
    const auto halfSent = [&] {
        flood.push_back(std::make_unique<RawConnection>(port, 5s));
        return flood.back()->send("GET /api/Organization/GetOrganization HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    };
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(halfSent());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(halfSent());
        TestHttpClient client(port);
        const auto reply = client.get("/api/Organization/GetOrganization", bearer);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
    EXPECT_LE(server->connections().size(ConnectionRegistry::Kind::http), 4u);
    EXPECT_TRUE(flood.front()->readUntilClosed().closedByPeer); // the oldest gave its slot away
}

TEST_F(HostileClientTest, RequestBodiesThatFallBehindTheMinimumRateGiveWayToANewClient) {
    // Four connections fill the budget, each with a whole head and part of a long body; `after` that, a
    // newcomer arrives.
    struct Case {
        const char* name;
        std::size_t sent;
        std::chrono::milliseconds after;
        bool newcomerServed;
    };
    const Case cases[] = {
        {"a byte every five seconds", 2, 10s, true},
        {"a body on pace (16 KiB/s after its first second)", 9 * 16384, 10s, false},
        {"a body in its first second", 1, 900ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        auto config = quietConfig();
        config.maxHttpConnections = 4;
        config.maxHttpConnectionsPerAddress = 4;
        config.admissionClock = clock.function();
        startServer(config);
        std::vector<std::unique_ptr<RawConnection>> slow;
        for (int i = 0; i < 4; ++i) {
            slow.push_back(std::make_unique<RawConnection>(port, 2s));
            ASSERT_TRUE(slow.back()->send("POST /api/Chat/UploadFilesNew HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Length: 1000000\r\n\r\n" + std::string(c.sent, '[')));
        }
        // Until the server has read what was sent, a connection is not yet judged by its body.
        for (int i = 0; i < 500 && server->connections().bodyBytesReceived() < 4 * c.sent; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(server->connections().bodyBytesReceived(), 4 * c.sent);
        clock.advance(c.after);
        TestHttpClient newcomer(port, 2s);
        const auto reply = newcomer.get("/api/ChatHub/GetAccessToken?ChannelId=" + queryValue(defaultChannel));
        EXPECT_EQ(reply && reply->status == 200, c.newcomerServed);
        if (c.newcomerServed) EXPECT_TRUE(slow.front()->readUntilClosed().closedByPeer); // the oldest gave way
        EXPECT_LE(server->connections().size(ConnectionRegistry::Kind::http), 4u);
    }
}

TEST_F(HostileClientTest, JoinedHubConnectionsThatOnlyPingGiveWayToANewcomerOnceIdleLongEnough) {
    // Four connections, each joined to a throwaway customer, fill the whole budget or the address's share.
    struct Case {
        const char* name;
        std::size_t total;
        std::size_t perAddress;
        int refusal;
    };
    for (const auto& c : {Case{"the whole budget", 4, 48, 503}, Case{"the address's share", 64, 4, 429}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        auto config = quietConfig();
        config.maxHubConnections = c.total;
        config.maxHubConnectionsPerAddress = c.perAddress;
        config.admissionClock = clock.function();
        startServer(config);
        std::vector<std::unique_ptr<TestHubClient>> joined;
        std::vector<std::string> conversations;
        for (int i = 0; i < 4; ++i) {
            joined.push_back(connected());
            const auto email = "throwaway" + std::to_string(i) + "@example.test";
            ASSERT_TRUE(joined.back()->invoke("NewChat", array{newChat(email, "j-1", "hi"), true}));
            const auto ack = joined.back()->waitForCall("NewChatReceiver");
            ASSERT_TRUE(ack);
            conversations.emplace_back(ack->at("conversationUid").as_string());
        }
        // Nine minutes on, the first (the oldest) types; the others send nothing but pings.
        clock.advance(9min);
        ASSERT_TRUE(joined[0]->invoke(
            "IndicateTyping", array{object{{"conversationUId", conversations[0]}, {"name", "x"}, {"id", 1}}, true}, "typed"));
        ASSERT_TRUE(joined[0]->waitFor([](const object& r) { return isCompletion(r, "typed"); }));
        for (int i = 1; i < 4; ++i) ASSERT_TRUE(joined[i]->sendFrame("{\"type\":6}\x1e"));

        // Within the ten minutes every slot is kept.
        TestHubClient early(port);
        EXPECT_FALSE(early.open(token()));
        EXPECT_EQ(early.lastStatus(), c.refusal);
        // Past them, the newcomer takes the slot of the one idle the longest, which is told it may reconnect.
        clock.advance(1min);
        TestHubClient late(port);
        EXPECT_TRUE(late.connect(token()));
        const auto closing = joined[1]->waitFor([](const object& r) { return r.at("type").as_int64() == 7; });
        ASSERT_TRUE(closing);
        EXPECT_EQ(closing->at("allowReconnect"), true);
        EXPECT_TRUE(joined[1]->waitForClose(5s));
        for (int i : {0, 2, 3}) {
            const auto id = "still-" + std::to_string(i);
            ASSERT_TRUE(joined[i]->invoke("IndicateTyping",
                                          array{object{{"conversationUId", conversations[i]}, {"name", "x"}, {"id", 1}}, true}, id));
            EXPECT_TRUE(joined[i]->waitFor([&](const object& r) { return isCompletion(r, id); })) << i;
        }
        EXPECT_EQ(server->connections().size(ConnectionRegistry::Kind::hub), 4u);
    }
}

TEST_F(HostileClientTest, ANewClientGetsThroughANegotiationFloodFromAHundredTokens) {
    // The clock stands still: no negotiation passes its grace, so only the flood's own entries make room.
    ManualClock clock;
    auto config = quietConfig();
    config.admissionClock = clock.function();
    startServer(config);
    std::vector<std::string> flood;
    for (int i = 0; i < 100; ++i) flood.push_back(token());
    TestHttpClient http(port);
    for (int round = 0; round < 3; ++round) {
        for (const auto& bearer : flood) {
            const auto reply = http.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1", bearer, "");
            ASSERT_TRUE(reply);
            ASSERT_TRUE(reply->status == 200 || reply->status == 503) << reply->status;
        }
    }
    EXPECT_EQ(server->hub().pendingNegotiations(), server->config().hubMaxPendingNegotiations);
    TestHubClient client(port);
    EXPECT_TRUE(client.connect(token()));
}

TEST_F(HostileClientTest, NegotiationsFromManyTokensDoNotTakeAnotherClientsPendingConnection) {
    auto config = quietConfig();
    config.hubMaxPendingNegotiations = 16;
    // Nothing reaches its grace or its lifetime while the test runs.
    config.hubNegotiationGrace = std::chrono::hours(1);
    config.hubNegotiationLifetime = std::chrono::hours(2);
    startServer(config);
    const auto victim = token();
    const auto pending = negotiate(victim);
    ASSERT_FALSE(pending.empty());

    // Each token negotiates once: the table fills, and then newcomers are refused rather than taking
    // the pending connection of another client.
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const auto [status, connectionToken] = tryNegotiate(token());
        ASSERT_TRUE(status == 200 || status == 503) << status;
        refused += status == 503 ? 1 : 0;
    }
    EXPECT_EQ(refused, 40 - 15);
    EXPECT_EQ(server->hub().pendingNegotiations(), 16u);
    EXPECT_EQ(upgrade(pending, victim), "HTTP/1.1 101 Switching Protocols");
}

} // namespace
} // namespace zorvane::chatserver::test
