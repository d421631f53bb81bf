// The control switches that make the hub fail its connections: each one dropped a set time after its
// handshake, a bad frame after each sync reply, every negotiation refused, a drop or an outage that reaches
// a connection before its handshake; the requests counted on each route; and the huge picture the agent
// sends on request.

#include "HubFixture.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace zorvane::chatserver::test {
namespace {

using boost::json::array;
using namespace std::chrono_literals;

class ConnectionFaultsTest : public HubFixture {
  protected:
    boost::json::value control(std::string_view path, std::string body, unsigned status = 200) {
        TestHttpClient http(port);
        const auto reply = http.post(path, std::move(body), {});
        EXPECT_TRUE(reply);
        if (!reply) return nullptr;
        EXPECT_EQ(reply->status, status) << path << " " << reply->body;
        return boost::json::parse(reply->body).as_object()["result"];
    }
    boost::json::object status() {
        TestHttpClient http(port);
        const auto reply = http.get("/control/status", "");
        EXPECT_TRUE(reply && reply->status == 200);
        return boost::json::parse(reply ? reply->body : "{}").as_object()["result"].as_object();
    }
    std::int64_t handshakes() { return status()["hubHandshakes"].as_int64(); }
    unsigned negotiate(const std::string& bearer) {
        TestHttpClient http(port);
        const auto reply = http.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1", bearer, "");
        EXPECT_TRUE(reply);
        return reply ? reply->status : 0;
    }
};

TEST_F(ConnectionFaultsTest, EachConnectionIsDroppedTheGivenTimeAfterItsHandshakeUntilTheSwitchIsOff) {
    for (const char* bad : {R"({"ms":-1})", R"({"ms":"300"})", R"({"ms":3600001})", "[]"})
        control("/control/close-after-handshake", bad, 400);
    control("/control/close-after-handshake", R"({"ms":50})");
    const auto before = handshakes();
    for (int i = 0; i < 2; ++i) {
        auto client = connected();
        EXPECT_TRUE(client->waitForClose(2s));
    }
    EXPECT_EQ(handshakes(), before + 2);

    control("/control/close-after-handshake", R"({"ms":null})");
    auto client = connected();
    EXPECT_FALSE(client->waitForClose(300ms));
    EXPECT_EQ(handshakes(), before + 3);
}

TEST_F(ConnectionFaultsTest, ABadFrameFollowsEverySyncReplyAndEndsTheConnectionAtTheClient) {
    control("/control/bad-frame-after-sync", R"({"on":true})");
    auto client = connected();
    ASSERT_TRUE(client->invoke("SyncMessages", array{0, 0, ""}));
    ASSERT_TRUE(client->waitForCall("SyncMessagesListener"));
    // The next frame is not UTF-8 text: the client's WebSocket refuses it and the connection ends.
    EXPECT_TRUE(client->waitForClose(2s));

    control("/control/bad-frame-after-sync", R"({"on":false})");
    auto healed = connected();
    ASSERT_TRUE(healed->invoke("SyncMessages", array{0, 0, ""}));
    ASSERT_TRUE(healed->waitForCall("SyncMessagesListener"));
    EXPECT_FALSE(healed->waitForClose(300ms));
}

// The REST API goes on issuing tokens the hub will not take; each request is counted on its route.
TEST_F(ConnectionFaultsTest, EveryNegotiationIsRefusedWith401UntilTheSwitchIsOffAndEachRequestIsCounted) {
    control("/control/refuse-negotiations", R"({"on":"yes"})", 400);
    control("/control/refuse-negotiations", R"({"on":true})");
    const auto tokensBefore = server->router().requestsTo("/api/ChatHub/GetAccessToken");
    const auto negotiationsBefore = server->router().requestsTo("/chatHub/negotiate");
    for (int i = 0; i < 2; ++i) {
        const auto bearer = token();
        ASSERT_FALSE(bearer.empty());
        EXPECT_EQ(negotiate(bearer), 401u);
    }
    EXPECT_EQ(server->router().requestsTo("/api/ChatHub/GetAccessToken"), tokensBefore + 2);
    EXPECT_EQ(server->router().requestsTo("/chatHub/negotiate"), negotiationsBefore + 2);
    EXPECT_EQ(server->hub().pendingNegotiations(), 0u);
    auto requests = status()["requests"].as_object();
    EXPECT_EQ(requests["/chatHub/negotiate"].as_int64(), static_cast<std::int64_t>(negotiationsBefore + 2));
    EXPECT_EQ(server->router().requestsTo("/no/such/route"), 0u);

    control("/control/refuse-negotiations", R"({"on":false})");
    EXPECT_EQ(negotiate(token()), 200u);
    auto client = connected();
    EXPECT_FALSE(client->waitForClose(300ms));
}

// A connection opened but still before its handshake when the connections are dropped, or the hub goes
// down, is cut with the others: its handshake, sent after the cut, does not join it to the hub.
TEST_F(ConnectionFaultsTest, ADropOrAnOutageCutsAConnectionStillBeforeItsHandshake) {
    const std::pair<const char*, const char*> cuts[] = {{"/control/drop-connections", "{}"},
                                                        {"/control/hub-outage", R"({"down":true})"}};
    for (const auto& [route, body] : cuts) {
        SCOPED_TRACE(route);
        TestHubClient opening(port);
        ASSERT_TRUE(opening.open(token()));
        EXPECT_EQ(control(route, body), 1) << "the number cut";
        opening.sendFrame("{\"protocol\":\"json\",\"version\":1}\x1e");
        EXPECT_TRUE(opening.waitForClose(2s));
        EXPECT_EQ(server->hub().connectionCount(), 0u);
        control("/control/hub-outage", R"({"down":false})");
    }
}

TEST_F(ConnectionFaultsTest, TheAgentSendsAHugePictureAsASmallPngFile) {
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("pictures@example.test", "p-1", "show me"), true}));
    ASSERT_TRUE(client->waitForCall("NewChatReceiver"));
    control("/control/huge-picture", R"({"width":0})", 400);
    const auto row = control("/control/huge-picture", R"({"width":4000,"height":3000})");
    ASSERT_TRUE(row.is_object());
    const auto& files = row.as_object().at("files").as_array();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].as_object().at("type").as_string(), "png");
    const std::string url(files[0].as_object().at("url").as_string());
    TestHttpClient http(port);
    const auto picture = http.get(url.substr(url.find("/files/")), "");
    ASSERT_TRUE(picture && picture->status == 200);
    // A PNG whose header says 4000 x 3000, in far fewer bytes than its pixels.
    ASSERT_GT(picture->body.size(), 24u);
    EXPECT_EQ(picture->body.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(picture->body[at + i]);
        return value;
    };
    EXPECT_EQ(be32(16), 4000u);
    EXPECT_EQ(be32(20), 3000u);
    EXPECT_LT(picture->body.size(), 200'000u);
    EXPECT_EQ(server->fileFetches(url.substr(url.find("/files/") + 7)), 1u);
}

} // namespace
} // namespace zorvane::chatserver::test
