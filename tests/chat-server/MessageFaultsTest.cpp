// The control switches that make the hub mistreat the customer's texts: a refusal with 101 or 102, a bulk
// reply that leaves texts out, texts never answered, hub calls held in flight until released, and REST
// requests, or their answers, held until released.

#include "HubFixture.h"

#include "CustomerMessage.h"
#include "records/Conversations.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::chatserver::test {
namespace {

using boost::json::array;
using boost::json::object;

class MessageFaultsTest : public HubFixture {
  protected:
    void control(std::string_view path, std::string body, unsigned status = 200) {
        TestHttpClient http(port);
        const auto reply = http.post(path, std::move(body), {});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, status) << path << " " << reply->body;
    }
    // The tempChatId of the next acknowledgement the client gets, and its error code.
    std::pair<std::string, std::string> nextAcknowledgement(TestHubClient& client) {
        const auto ack = client.waitForCall("NewChatReceiver");
        if (!ack) return {"<none>", ""};
        const auto decoded = json::decodeValue<Conversations>(*ack);
        if (!decoded.ok()) return {"<undecodable>", ""};
        return {decoded->tempChatId.value_or(""), decoded->errorCode.value_or("")};
    }
};

TEST_F(MessageFaultsTest, ARefusedTextIsAnsweredWithItsCodeAndNotKeptUntilTheSwitchIsOff) {
    auto client = connected();
    for (const char* code : {"101", "102"}) {
        control("/control/refuse-texts", std::string(R"({"code":")") + code + "\"}");
        const std::string id = std::string("r-") + code;
        ASSERT_TRUE(client->invoke("NewChat", array{newChat("refused@example.test", id, "no"), true}));
        EXPECT_EQ(nextAcknowledgement(*client), std::make_pair(id, std::string(code)));
    }
    control("/control/refuse-texts", R"({"code":"500"})", 400);
    control("/control/refuse-texts", R"({"code":null})");
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("refused@example.test", "r-ok", "yes"), true}));
    EXPECT_EQ(nextAcknowledgement(*client), std::make_pair(std::string("r-ok"), std::string()));
    ASSERT_EQ(history("refused@example.test").size(), 1u);
    EXPECT_EQ(history("refused@example.test")[0].tempChatId, "r-ok");
}

TEST_F(MessageFaultsTest, ABulkReplyLeavesTheTextsOutAndAnIgnoredTextGetsNoAnswerAtAll) {
    auto client = connected();
    control("/control/bulk-leave-out", R"({"on":true})");
    const auto bulk = [](std::string_view id, std::string_view text) {
        return array{boost::json::value(array{newChat("bulk@example.test", id, text)})};
    };
    ASSERT_TRUE(client->invoke("BulkNewChat", bulk("b-1", "left out")));
    const auto reply = client->waitForCall("BulkNewChatListener");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->as_object().at("conversationVMList").as_array().empty());
    control("/control/bulk-leave-out", R"({"on":false})");

    // The ignored text is never answered: the next acknowledgement is the one sent after the switch is off.
    control("/control/ignore-texts", R"({"on":true})");
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("bulk@example.test", "i-1", "ignored"), true}));
    ASSERT_TRUE(client->invoke("BulkNewChat", bulk("i-2", "ignored too")));
    // The connection's calls are taken in order: once this one is answered, the two before it were seen.
    ASSERT_TRUE(client->invoke("SyncMessages", array{0, 0, ""}));
    ASSERT_TRUE(client->waitForCall("SyncMessagesListener"));
    control("/control/ignore-texts", R"({"on":false})");
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("bulk@example.test", "i-3", "answered"), true}));
    EXPECT_EQ(nextAcknowledgement(*client).first, "i-3");
    // A bulk reply would have come before that acknowledgement.
    EXPECT_EQ(client->waitForCall("BulkNewChatListener", std::chrono::milliseconds(100)), std::nullopt);
    ASSERT_EQ(history("bulk@example.test").size(), 1u);
    EXPECT_EQ(history("bulk@example.test")[0].tempChatId, "i-3");
}

TEST_F(MessageFaultsTest, AHeldCallIsActedOnAndAnsweredOnlyWhenReleased) {
    auto client = connected();
    control("/control/hold", R"({"method":"NewChat","held":true})");
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("held@example.test", "h-1", "in flight"), true}));
    ASSERT_TRUE(client->invoke("SyncMessages", array{0, 0, ""}));
    // Later calls of other methods are answered meanwhile.
    ASSERT_TRUE(client->waitForCall("SyncMessagesListener"));
    EXPECT_EQ(server->hub().heldCount(), 1u);
    EXPECT_TRUE(history("held@example.test").empty());

    control("/control/hold", R"({"method":"NewChat","held":false})");
    EXPECT_EQ(nextAcknowledgement(*client), std::make_pair(std::string("h-1"), std::string()));
    EXPECT_EQ(server->hub().heldCount(), 0u);
    EXPECT_EQ(history("held@example.test").size(), 1u);
}

TEST_F(MessageFaultsTest, CallsReleasedWhileTheHoldStaysAreActedOnAndLaterOnesWait) {
    auto client = connected();
    server->state().messageFaults().hold("NewChat");
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("kept@example.test", "k-1", "released"), true}));
    ASSERT_TRUE(client->invoke("SyncMessages", array{0, 0, ""}));
    ASSERT_TRUE(client->waitForCall("SyncMessagesListener"));
    ASSERT_EQ(server->hub().heldCount(), 1u);

    EXPECT_EQ(server->hub().releaseHeld("NewChat", true), 1u);
    EXPECT_EQ(nextAcknowledgement(*client).first, "k-1");
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("kept@example.test", "k-2", "held"), true}));
    ASSERT_TRUE(client->invoke("SyncMessages", array{0, 0, ""}));
    ASSERT_TRUE(client->waitForCall("SyncMessagesListener"));
    EXPECT_EQ(server->hub().heldCount(), 1u);
    EXPECT_EQ(history("kept@example.test").size(), 1u);

    EXPECT_EQ(server->hub().releaseHeld("NewChat"), 1u);
    EXPECT_EQ(nextAcknowledgement(*client).first, "k-2");
    EXPECT_EQ(history("kept@example.test").size(), 2u);
}

// A held call may be all that is left of a connection whose client has gone, however it went, or its client
// may still be there, reading nothing: the stop lets it go all the same, and ends within a second.
TEST_F(MessageFaultsTest, TheStopEndsWhileACallOfAClientThatLeftIsHeld) {
    struct Case {
        const char* name;
        // Makes the client leave, or the server cut it; false when the client could not even begin.
        std::function<bool(TestHubClient&, std::int64_t customerId)> leave;
        // Whether the connection ends before the stop.
        bool ends = true;
    };
    const Case cases[] = {
        {"the hub protocol's close message",
         [](TestHubClient& client, std::int64_t) { return client.sendFrame("{\"type\":7}\x1e"); }},
        {"history requests whose replies are never read",
         [](TestHubClient& client, std::int64_t customerId) {
             // Each reply is the customer's whole history: the server's queue soon passes its bound.
             int calls = 0;
             while (calls < 500 &&
                    client.invoke("SyncMessages", array{customerId, 0, ""}, std::to_string(calls)))
                 ++calls;
             return calls > 0;
         }},
        {"a client still there that reads nothing, not even the close",
         [](TestHubClient&, std::int64_t) { return true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = quietConfig();
        config.hubMaxQueuedBytes = 256 * 1024;
        startServer(config);
        const std::string email = "left@example.test";
        auto client = connected();
        ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "l-1", "hi"), true}));
        ASSERT_TRUE(client->waitForCall("NewChatReceiver"));
        const auto customer = server->state().findByEmail(email).value();
        const std::vector<CustomerMessage> rows(
            100, {.conversationUid = customer.conversationUid, .content = std::string(1000, 'x')});
        ASSERT_TRUE(server->state().addCustomerMessages(rows).ok());
        control("/control/hold", R"({"method":"NewChat","held":true})");
        ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "l-2", "never answered"), true}, "held"));
        ASSERT_TRUE(client->invoke("SyncMessages", array{0, 0, ""}));
        ASSERT_TRUE(client->waitForCall("SyncMessagesListener"));
        ASSERT_EQ(server->hub().heldCount(), 1u);

        ASSERT_TRUE(c.leave(*client, customer.customerId));
        if (c.ends) {
            ASSERT_TRUE(client->waitForClose(std::chrono::seconds(10)));
            // On its one I/O thread the server takes the end of that socket before it answers a later
            // request.
            ASSERT_TRUE(TestHttpClient(port).get("/api/Nothing"));
        }
        stopWithin(std::chrono::seconds(1));
        EXPECT_FALSE(server->running());
    }
}

// The two holds of REST traffic: a held request is acted on only once released; a held reply is acted on and
// answered at once, and only the answer waits.
struct RestHold {
    const char* route;
    bool actedOnWhileHeld;
    std::size_t (Router::*waiting)() const;
};

class RestHoldTest : public MessageFaultsTest, public ::testing::WithParamInterface<RestHold> {};

TEST_P(RestHoldTest, AHeldRequestIsAnsweredOnlyWhenItsPathIsReleased) {
    const auto& hold = GetParam();
    const auto waiting = [&] { return (server->router().*hold.waiting)(); };
    control(hold.route, R"({"path":"/control","held":true})", 400);
    control(hold.route, R"({"path":"/api/ChatHub","held":true})");
    const auto tokensBefore = server->state().sizes().tokens;
    std::atomic<bool> answered{false};
    std::optional<TestHttpReply> reply;
    std::thread caller([&] {
        TestHttpClient http(port);
        reply = http.get("/api/ChatHub/GetAccessToken?ChannelId=" + queryValue(defaultChannel));
        answered = true;
    });
    // Bounded: the request reaches the server within moments, and then waits there.
    for (int attempt = 0; attempt < 500 && waiting() == 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(waiting(), 1u);
    EXPECT_FALSE(answered.load());
    EXPECT_EQ(server->state().sizes().tokens > tokensBefore, hold.actedOnWhileHeld) << "the token is issued";
    TestHttpClient http(port);
    const auto answer = http.post(hold.route, R"({"path":"/api/ChatHub","held":false})", {});
    ASSERT_TRUE(answer && answer->status == 200);
    const auto released = boost::json::parse(answer->body).at("result").as_int64();
    caller.join();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(waiting(), 0u);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(server->state().sizes().tokens, tokensBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Holds, RestHoldTest,
                         ::testing::Values(RestHold{"/control/hold-requests", false, &Router::parkedCount},
                                           RestHold{"/control/hold-replies", true, &Router::parkedReplyCount}),
                         [](const ::testing::TestParamInfo<RestHold>& info) {
                             return info.param.actedOnWhileHeld ? "Replies" : "Requests";
                         });

} // namespace
} // namespace zorvane::chatserver::test
