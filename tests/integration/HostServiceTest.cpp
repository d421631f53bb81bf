// Calls to the host application's own service: the chat-setting calls and the token-refresh adapter. The
// service's fixed HTTPS root is answered by a loopback server.

#include "integration/ClientFixture.h"

#include "entry/AuthSessionManager.h"
#include "platform/net/Session.h"
#include "support/JsonAssertions.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

using Scripted = LoopbackServer::Scripted;

class HostServiceTest : public ClientTest {
  protected:
    HostServiceTest() {
        transport->route(hostRoot, server.url(""));
        pointClientAt(server.url("/chat/"));
    }

    std::optional<std::string> header(const LoopbackServer::Request& request, const char* name) {
        auto it = request.headers.find(name);
        return it == request.headers.end() ? std::nullopt : std::optional(it->second);
    }

    LoopbackServer server;
};

// --- chat setting ----------------------------------------------------------------------------------

TEST_F(HostServiceTest, ChatSettingCallsCarryTheHostTokenAsItIsAndSendTheSettingsMembers) {
    ASSERT_EQ(ApiClient::sheard().baseURL.rfind(hostRoot, 0), 0u) << "the routed root is the client's";
    server.script("/dravell_services_dev/user/chat/setting", Scripted{.body = R"({"isSuccess":false,"code":0})"});
    struct Case {
        const char* name;
        std::optional<std::string> hostToken;
        UserChatSettingModel setting;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"both members, token stored", "host-token-1", {"77", "c0ffee"}, R"({"customerId":"77","conversionUUID":"c0ffee"})"},
        {"customer absent", "Bearer-less", {std::nullopt, "c0ffee"}, R"({"conversionUUID":"c0ffee"})"},
        {"both absent, no token stored", std::nullopt, {std::nullopt, std::nullopt}, "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomUserDefaultChat::sheard().saveToken(c.hostToken);
        Calls<WebResponnse> send;
        Calls<UserChatSettingWebresponse> get;
        ApiClient::sheard().sendChatSetting(c.setting, onSuccess(send), onFailure(send));
        ASSERT_TRUE(waitFor(send));
        EXPECT_EQ(send.outcome(), "success") << "the record's own verdict is not consulted";
        const auto post = server.requests().back();
        ApiClient::sheard().getUserChatSetting(onSuccess(get), onFailure(get));
        ASSERT_TRUE(waitFor(get));
        EXPECT_EQ(get.outcome(), "success");
        const auto fetch = server.requests().back();

        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(fetch.method, "GET");
        for (const auto& request : {post, fetch}) {
            EXPECT_EQ(request.target, "/dravell_services_dev/user/chat/setting");
            if (c.hostToken) {
                EXPECT_EQ(header(request, "authorization"), *c.hostToken) << "no Bearer prefix";
            } else {
                // The client sets an empty value; libcurl leaves an empty header out of the request, so it may
                // not arrive at all. Either way no token goes out.
                EXPECT_EQ(header(request, "authorization").value_or(""), "");
            }
            EXPECT_EQ(header(request, "content-type"), "application/json; charset=UTF-8");
        }
        EXPECT_TRUE(jsonEquals(post.body, c.body));
        EXPECT_TRUE(fetch.body.empty());
    }
}

TEST_F(HostServiceTest, ChatSettingRepliesFollowTheJsonReplyRules) {
    struct Case {
        const char* name;
        Scripted reply;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {"200 with a verdict of failure", {.body = R"({"isSuccess":false,"code":0,"message":"no"})"}, "success"},
        {"500 that decodes", {.status = 500, .body = "{}"}, "Optional(500)"},
        {"401 with an empty object", {.status = 401, .body = "{}"}, "Optional(401)"},
        {"401 that is not JSON", {.status = 401, .contentType = "text/plain", .body = "expired"}, "Optional(401)"},
        {"not JSON", {.contentType = "text/html", .body = "<html></html>"}, "Optional(200)"},
        {"JSON of another shape", {.body = "[1]"}, "nil"},
        {"no body", {.contentType = "", .body = ""}, "Optional(200)"},
        {"closed without a reply", {.behaviour = Scripted::Behaviour::close}, "nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("/dravell_services_dev/user/chat/setting", c.reply);
        Calls<WebResponnse> send;
        Calls<UserChatSettingWebresponse> get;
        ApiClient::sheard().sendChatSetting({"1", "u"}, onSuccess(send), onFailure(send));
        ApiClient::sheard().getUserChatSetting(onSuccess(get), onFailure(get));
        ASSERT_TRUE(waitUntil([&] { return send.total() && get.total(); }));
        env.runUntilIdle();
        EXPECT_EQ(send.outcome(), c.outcome);
        EXPECT_EQ(get.outcome(), c.outcome);
        EXPECT_EQ(send.total(), 1);
        EXPECT_EQ(get.total(), 1);
    }
}

// --- token refresh ---------------------------------------------------------------------------------

// A session of the host's own calls: the adapter installed, statuses outside 2xx count as failures.
class TokenRefreshTest : public HostServiceTest {
  protected:
    TokenRefreshTest() {
        UserDefaults::standard().set("old-token", "token");
        UserDefaults::standard().set("refresh-1", "refreshToken");
        // The protected resource accepts only the token the refresh hands out.
        server.script("/dravell_services_dev/protected", [this](const LoopbackServer::Request& request) {
            const auto auth = request.headers.find("authorization");
            return auth != request.headers.end() && auth->second == acceptedToken
                       ? Scripted{.body = R"({"ok":true})"}
                       : Scripted{.status = 401, .body = R"({"error":"expired"})"};
        });
    }

    static SessionConfiguration validating() {
        SessionConfiguration configuration;
        configuration.validatesStatus = true;
        return configuration;
    }

    std::vector<LoopbackServer::Request> refreshes() {
        std::vector<LoopbackServer::Request> out;
        for (auto& request : server.requests())
            if (request.target == "/dravell_services_dev/refresh") out.push_back(request);
        return out;
    }

    std::string stored(const char* key) { return UserDefaults::standard().string(key).value_or("<absent>"); }

    // Sends the request and waits until the refresh reply has been handled: the retrier has answered either
    // by scheduling a retry or by ending the request.
    void sendAndAwaitRefresh(const std::string& url) {
        session.get(url, std::nullopt, {}, [this](const Response& response) {
            ++completions;
            result = response;
        });
        ASSERT_TRUE(waitUntil([&] { return completions > 0 || env.loop().delayedCount() > 0; }));
        env.runUntilIdle();
    }

    std::string acceptedToken = "new-token";
    Session session{std::make_shared<AuthSessionManager>(), validating()};
    int completions = 0;
    std::optional<Response> result;
};

TEST_F(TokenRefreshTest, A401RefreshesOnceStoresTheNewPairAndRetriesASecondLaterWithTheNewToken) {
    server.script("/dravell_services_dev/refresh",
                  Scripted{.body = R"({"code":1,"message":"ok","response":{"token":"new-token",
                      "token_expire_date":"2030-01-01","refresh_token":"refresh-2",
                      "refresh_token_expire_date":"2030-02-01"}})"});
    const int synchronizedBefore = env.defaults().synchronizeCount();
    sendAndAwaitRefresh(hostRoot + "/dravell_services_dev/protected");

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(header(sent[0], "authorization"), "old-token") << "the raw host token";
    EXPECT_EQ(sent[1].method, "POST");
    EXPECT_EQ(sent[1].target, "/dravell_services_dev/refresh");
    EXPECT_TRUE(jsonEquals(sent[1].body, R"({"username":"refresh-1"})"));
    EXPECT_EQ(header(sent[1], "authorization"), std::nullopt);

    EXPECT_EQ(stored("token"), "new-token");
    EXPECT_EQ(stored("tokenExpireDate"), "2030-01-01");
    EXPECT_EQ(stored("refreshToken"), "refresh-2");
    EXPECT_EQ(stored("refreshTokenExpireDate"), "2030-02-01");
    EXPECT_GT(env.defaults().synchronizeCount(), synchronizedBefore);

    // Not before a second has passed on the loop's clock.
    env.advance(0.9);
    EXPECT_FALSE(env.loop().runUntil([&] { return server.requestCount() > 2; }, 0.2));
    EXPECT_EQ(completions, 0);
    env.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    env.runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(result->statusCode(), 200);
    EXPECT_FALSE(result->error.has_value());
    ASSERT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(header(server.requests()[2], "authorization"), "new-token");
}

TEST_F(TokenRefreshTest, RefreshRepliesThatDoNotSucceedStoreNothingAndEndTheRequest) {
    struct Case {
        const char* name;
        Scripted reply;
    };
    const std::vector<Case> cases = {
        {"code 0", {.body = R"({"code":0,"response":{"token":"x","refreshToken":"y"}})"}},
        {"no code", {.body = R"({"message":"?","response":{"token":"x","refreshToken":"y"}})"}},
        {"no response member", {.body = R"({"code":1})"}},
        {"not JSON", {.contentType = "text/html", .body = "<html></html>"}},
        {"no body", {.contentType = "", .body = ""}},
        {"no reply", {.behaviour = Scripted::Behaviour::close}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("/dravell_services_dev/refresh", c.reply);
        completions = 0;
        const std::size_t refreshesBefore = refreshes().size();
        sendAndAwaitRefresh(hostRoot + "/dravell_services_dev/protected");
        ASSERT_TRUE(waitUntil([&] { return completions > 0; })) << "doNotRetry, never silence";
        env.runUntilIdle();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(result->statusCode(), 401);
        EXPECT_EQ(refreshes().size(), refreshesBefore + 1);
        EXPECT_EQ(stored("token"), "old-token");
        EXPECT_EQ(stored("refreshToken"), "refresh-1");
        EXPECT_EQ(stored("tokenExpireDate"), "<absent>");
        EXPECT_EQ(stored("refreshTokenExpireDate"), "<absent>");
    }
}

TEST_F(TokenRefreshTest, FieldNamesAndAStatusOtherThan200AreReadLikeSnakeCase) {
    server.script("/dravell_services_dev/refresh", Scripted{.status = 400, .body = R"({"code":1,"response":{"token":"new-token",
                                               "tokenExpireDate":"e1","refreshTokenExpireDate":"e2"}})"});
    sendAndAwaitRefresh(hostRoot + "/dravell_services_dev/protected");
    EXPECT_EQ(stored("token"), "new-token");
    EXPECT_EQ(stored("tokenExpireDate"), "e1");
    EXPECT_EQ(stored("refreshToken"), "") << "absent in the reply: stored empty";
    EXPECT_EQ(stored("refreshTokenExpireDate"), "e2");
    env.advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    EXPECT_EQ(result->statusCode(), 200);
}

TEST_F(TokenRefreshTest, StatusesOtherThan401NeverRefresh) {
    for (unsigned status : {403u, 500u, 400u}) {
        SCOPED_TRACE(status);
        server.script("/dravell_services_dev/other", Scripted{.status = status, .body = "{}"});
        completions = 0;
        sendAndAwaitRefresh(hostRoot + "/dravell_services_dev/other");
        ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
        EXPECT_EQ(result->statusCode(), static_cast<int>(status));
    }
    EXPECT_TRUE(refreshes().empty());
    EXPECT_EQ(stored("token"), "old-token");
}

TEST_F(TokenRefreshTest, AServiceThatKeepsRefusingIsRefreshedABoundedNumberOfTimes) {
    acceptedToken = "a-token-never-issued";
    server.script("/dravell_services_dev/refresh", Scripted{.body = R"({"code":1,"response":{"token":"new-token","refreshToken":"r"}})"});
    sendAndAwaitRefresh(hostRoot + "/dravell_services_dev/protected");
    for (int step = 0; step < 20 && completions == 0; ++step) {
        env.advance(1.0);
        env.loop().runUntil([&] { return completions > 0 || env.loop().delayedCount() > 0; }, wait);
        env.runUntilIdle();
    }
    ASSERT_EQ(completions, 1);
    EXPECT_EQ(result->statusCode(), 401);
    EXPECT_EQ(refreshes().size(), static_cast<std::size_t>(AuthSessionManager::maximumRefreshes));
    EXPECT_EQ(server.requestCount(), 1u + 2u * AuthSessionManager::maximumRefreshes);
}

TEST_F(TokenRefreshTest, TheHostTokenGoesOnlyToTheHostServicesOwnRoot) {
    // Every URL here is answered by the loopback server, so what each one carried can be seen.
    transport->route("https://host.example.invalid:9443", server.url(""));
    transport->route("http://host.example.invalid:8443", server.url(""));
    transport->route("https://host.example.invalid:8443@evil.example", server.url(""));
    transport->route("https://host.example.invalid.evil.example:8443", server.url(""));
    server.script("/elsewhere", Scripted{.status = 401, .body = "{}"});
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> sentAuthorization;
        HTTPHeaders headers;
    };
    const std::vector<Case> cases = {
        {"the root itself, an existing value replaced", hostRoot + "/dravell_services_dev/protected", "old-token",
         HTTPHeaders{{"Authorization", "Bearer chat"}}},
        {"a loopback server", server.url("/elsewhere"), std::nullopt, {}},
        {"another port", "https://host.example.invalid:9443/elsewhere", std::nullopt, {}},
        {"another scheme", "http://host.example.invalid:8443/elsewhere", std::nullopt, {}},
        {"a longer host name", "https://host.example.invalid.evil.example:8443/elsewhere", std::nullopt, {}},
        {"user info that names the host", "https://host.example.invalid:8443@evil.example/elsewhere", std::nullopt,
         {}},
        {"another host keeps its own header", server.url("/elsewhere"), "Bearer chat",
         HTTPHeaders{{"Authorization", "Bearer chat"}}},
    };
    server.script("/dravell_services_dev/refresh", Scripted{.body = R"({"code":0})"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completions = 0;
        const std::size_t before = server.requestCount();
        session.get(c.url, std::nullopt, c.headers, [this](const Response& response) {
            ++completions;
            result = response;
        });
        ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
        env.runUntilIdle();
        const auto sent = server.requests();
        ASSERT_GT(sent.size(), before) << "the request reached the server";
        EXPECT_EQ(header(sent[before], "authorization"), c.sentAuthorization);
        EXPECT_EQ(result->statusCode(), 401);
    }
    EXPECT_EQ(refreshes().size(), 1u) << "only the host's own 401 asks for a refresh";
}

} // namespace
} // namespace zorvane::testing
