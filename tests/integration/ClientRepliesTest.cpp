// The REST client against a loopback server that answers as told: what each request carries, and how
// every kind of reply (or no reply) ends.

#include "integration/ClientFixture.h"

#include "RequestTarget.h"

#include "support/JsonAssertions.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

using chatserver::RequestTarget;
using Scripted = LoopbackServer::Scripted;
using Behaviour = Scripted::Behaviour;

// The parameters of a query, each decoded; a name given twice shows as "<repeated>".
std::map<std::string, std::string> queryOf(const std::string& target) {
    // Values are keyed by the raw name as it stands in the target, while each value comes from
    // RequestTarget's own decoder; a target with no '?' gives an empty map.
    std::map<std::string, std::string> out;
    const auto question = target.find('?');
    if (question == std::string::npos) return out;
    // The whole target is parsed once; if RequestTarget rejects it, every value reads
    // "<unparsed>", and a name the parser cannot give back reads "<undecodable>", so either way
    // the map cannot equal any expected one.
    const auto parsed = RequestTarget::parse(target);
    std::string query = target.substr(question + 1);
    std::size_t start = 0;
    // The test is "<=" so that a final empty segment is still visited: "a=1&b=2" gives pairs "a=1"
    // (end 3, next start 4) and "b=2" (end clamped to 7, next start 8), while a bare trailing "?"
    // gives one empty name mapped to its value.
    while (start <= query.size()) {
        // A missing '&' returns npos, and clamping it to the query's length makes the last pair
        // run to the end.
        const auto end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        // A pair without '=' is taken whole as its name, since find returns npos and substr then
        // keeps everything.
        const std::string name = pair.substr(0, pair.find('='));
        const bool repeated = out.count(name) > 0;
        // A repeated name gets the marker rather than the later value, so a parameter sent twice
        // fails the comparison instead of passing on its last copy.
        out[name] = repeated ? "<repeated>" : parsed ? parsed->param(name).value_or("<undecodable>") : "<unparsed>";
        start = end + 1;
    }
    return out;
}

// "status 401", "transport", "decoding 200": what a caller branches on.
std::string describe(const std::optional<ApiError>& error) {
    if (!error) return "-";
    // The array is indexed by the integer value of kind, so its order has to stay in step with the
    // order in which ApiError::Kind declares its kinds.
    static const char* const names[] = {"invalidURL", "encoding", "transport", "status", "decoding", "refused"};
    std::string out = names[static_cast<int>(error->kind)];
    // The status is added only when the error carries one: a status error with 401 gives "status
    // 401", and a transport error without a code gives "transport".
    if (error->statusCode) out += " " + std::to_string(*error->statusCode);
    return out;
}

// Fixture for the client tests: it adds one loopback server to ClientTest's helpers, and gtest
// builds a fresh fixture for each test, so scripts and recorded requests never carry over from one
// test to the next.
class ClientRepliesTest : public ClientTest {
  protected:
    // Each case gets a root of its own on the server, so the client's fixed paths land under it.
    std::string rootFor(const std::string& name) { return "/" + name + "/"; }

    // One server per fixture; each case registers its script on it before pointing the client at
    // it.
    LoopbackServer server;
};

// --- what the requests carry -----------------------------------------------------------------------

TEST_F(ClientRepliesTest, EachGetCarriesItsPathQueryAndHeaders) {
    // The client is pointed at the server's root, and the script registered at "/" is what every
    // case's path under it receives.
    pointClientAt(server.url("/"));
    // The bearer expected below is built from this stored token.
    CustomUserDefaultChat::sheard().saveChatToken("chat-token-1");
    server.script("/", Scripted{.body = R"({"isSuccess":true})"});
    const std::string bearer = "Bearer chat-token-1";
    const std::string json = "application/json; charset=utf-8";

    // Every call gets a done callback for both its success and its failure, because the checks
    // concern the request, not the reply; an authorization or contentType of nullopt means that
    // header must be absent.
    struct Case {
        const char* name;
        std::function<void(const std::function<void()>&)> call;
        std::string path;
        std::map<std::string, std::string> query;
        std::optional<std::string> authorization;
        std::optional<std::string> contentType;
    };
    auto& client = ApiClient::sheard();
    const std::vector<Case> cases = {
        {"access token: no header at all",
         [&](auto done) {
             // The channel id holds a blank, a slash and a non-ASCII letter, so it must reach the
             // server percent-encoded; the expected query holds it decoded, as queryOf returns it.
             client.getAccessTokenByChannelId("chan 1/ü", [done](auto&) { done(); }, [done](auto) { done(); });
         },
         "/api/ChatHub/GetAccessToken", {{"ChannelId", "chan 1/ü"}}, std::nullopt, std::nullopt},
        {"history: five parameters, the empty one included",
         [&](auto done) {
             // The empty conversation id must still travel as a parameter, which queryOf records
             // with an empty value.
             client.getCustomerConversationsByEmail(1, 15, "", 0, "a.b+c@example.com", [done](auto&) { done(); },
                                                    [done](auto) { done(); });
         },
         "/api/Chat/GetCustomerConversationsByEmail",
         {{"pageNumber", "1"}, {"pageSize", "15"}, {"customerId", "0"}, {"conversationUId", ""},
          {"Email", "a.b+c@example.com"}},
         bearer, json},
        {"history: 64-bit and negative numbers pass as given",
         [&](auto done) {
             // 9007199254740993 lies above 2 to the power 53, where a double can no longer hold
             // every integer, so getting its exact digits back shows the number never passed
             // through floating point; "c-&=?#" carries query delimiters, which would split the
             // parameter if sent raw.
             client.getCustomerConversationsByEmail(-2, 0, "c-&=?#", 9007199254740993, " x ", [done](auto&) { done(); },
                                                    [done](auto) { done(); });
         },
         "/api/Chat/GetCustomerConversationsByEmail",
         {{"pageNumber", "-2"}, {"pageSize", "0"}, {"customerId", "9007199254740993"}, {"conversationUId", "c-&=?#"},
          {"Email", " x "}},
         bearer, json},
        {"topics",
         [&](auto done) { client.getTopicByEmail("x+y@z.org", [done](auto&) { done(); }, [done](auto) { done(); }); },
         "/api/Topic/GetTopicsByEmail", {{"Email", "x+y@z.org"}}, bearer, json},
        {"organisation: no query string",
         [&](auto done) { client.getOrganizationApi([done](auto&) { done(); }, [done](auto) { done(); }); },
         "/api/Organization/GetOrganization", {}, bearer, json},
        {"business hours",
         [&](auto done) {
             client.getIsValidateBusinessHourApi("2024-05-06 23:59:00", 6, [done](auto&) { done(); },
                                                 [done](auto) { done(); });
         },
         "/api/BusinessHours/IsValidBusinessHour", {{"utcTimeDate", "2024-05-06 23:59:00"}, {"dayIndex", "6"}},
         bearer, json},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before each call lets the check below prove that each case sends exactly one
        // request.
        const std::size_t before = server.requestCount();
        int done = 0;
        c.call([&] { ++done; });
        // The ASSERT ends the whole test at the first case that gets no callback, since later
        // cases would otherwise read the wrong request.
        ASSERT_TRUE(waitUntil([&] { return done > 0; }));
        ASSERT_EQ(server.requestCount(), before + 1);
        // With the count check above passed, the last recorded request is this case's own.
        const auto request = server.requests().back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.body.empty());
        const std::string path = request.target.substr(0, request.target.find('?'));
        EXPECT_EQ(path, c.path);
        if (c.query.empty()) {
            // Even a bare '?' is refused for a case without parameters, although queryOf would
            // turn it into an empty-named entry rather than an empty map.
            EXPECT_EQ(request.target.find('?'), std::string::npos) << request.target;
        }
        EXPECT_EQ(queryOf(request.target), c.query) << request.target;
        // A server may read "+" as a blank: plus signs and blanks travel percent-encoded.
        EXPECT_EQ(request.target.find_first_of("+ "), std::string::npos) << request.target;
        // The header is looked up by its lower-case name, and an absent header gives nullopt, so a
        // case expecting none fails if the header is there at all.
        auto header = [&](const char* name) -> std::optional<std::string> {
            auto it = request.headers.find(name);
            return it == request.headers.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(header("authorization"), c.authorization);
        EXPECT_EQ(header("content-type"), c.contentType);
    }
}

TEST_F(ClientRepliesTest, UploadSendsTheFilesAsAJsonArrayInListOrder) {
    pointClientAt(server.url("/"));
    CustomUserDefaultChat::sheard().saveChatToken("tok");
    // A reply with isSuccess true and an empty result array is what lets the upload end in success
    // for both lists.
    server.script("/", Scripted{.body = R"({"isSuccess":true,"result":[]})"});
    struct Case {
        const char* name;
        // Fields left out of the designated initializers must also be left out of the body, as the
        // first case's second file shows.
        std::vector<UploadFilesDataModel> files;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"two files, absent fields left out",
         {{.tempChatID = "t1", .file = "AAE=", .fileName = "a.png", .contentType = "image/png",
           .conversationUId = "c1", .caption = "hi"},
          {.tempChatID = "t2", .file = "Ag==", .fileName = "b.pdf", .contentType = "application/pdf"}},
         R"([{"tempChatID":"t1","file":"AAE=","fileName":"a.png","contentType":"image/png","conversationUId":"c1",
             "caption":"hi"},{"tempChatID":"t2","file":"Ag==","fileName":"b.pdf","contentType":"application/pdf"}])"},
        {"an empty list is sent as an empty array", {}, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls<MultiFilesResponseModel> calls;
        // The token is stored again on each round because the previous round replaced it right
        // after its call.
        CustomUserDefaultChat::sheard().saveChatToken("tok");
        ApiClient::sheard().uploadFilesNew(c.files, onSuccess(calls), onFailure(calls));
        // The body is encoded later, off the caller's thread; the token is the one stored at the call.
        CustomUserDefaultChat::sheard().saveChatToken("stored-after-the-call");
        ASSERT_TRUE(waitFor(calls));
        EXPECT_EQ(calls.outcome(), "success");
        auto request = server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/Chat/UploadFilesNew");
        EXPECT_EQ(request.headers["authorization"], "Bearer tok");
        EXPECT_EQ(request.headers["content-type"], "application/json; charset=utf-8");
        // The body is compared through jsonEquals, so the line break in the middle of the expected
        // literal, which falls between two members, does not count.
        EXPECT_TRUE(jsonEquals(request.body, c.body));
    }
}

TEST_F(ClientRepliesTest, MultipartUploadSendsAFormWithoutPartsAndTheConversationInAHeader) {
    pointClientAt(server.url("/"));
    CustomUserDefaultChat::sheard().saveChatToken("tok");
    // The reply decodes but lacks isSuccess, which for this strict family of calls is a failure
    // with the 200 status text.
    server.script("/", Scripted{.body = R"({"message":"no verdict"})"});
    Calls<WebResonseUploadFile> calls;
    // One file is handed over, yet the checks below find neither its name nor its data anywhere in
    // the body.
    ApiClient::sheard().uplaodFiles("conv-9", {{.file = "AAE=", .fileName = "a.png"}}, onSuccess(calls),
                                    onFailure(calls));
    ASSERT_TRUE(waitFor(calls));
    EXPECT_EQ(calls.outcome(), "Optional(200)") << "a reply without isSuccess fails";
    auto request = server.requests().back();
    EXPECT_EQ(request.target, "/api/Chat/UploadFiles_IOS");
    // The conversation id travels in a header of its own.
    EXPECT_EQ(request.headers["conversationuid"], "conv-9");
    EXPECT_EQ(request.headers["authorization"], "Bearer tok");
    EXPECT_TRUE(request.headers["content-type"].starts_with("multipart/form-data")) << request.headers["content-type"];
    EXPECT_EQ(request.body.find("a.png"), std::string::npos);
    EXPECT_EQ(request.body.find("AAE="), std::string::npos);
}

TEST_F(ClientRepliesTest, AnAddressThatFormsNoUrlFailsAtOnceWithoutSending) {
    // The blank in the host name keeps a URL from forming.
    pointClientAt("http://exa mple.com/");
    Calls<WebResponnse> token;
    Calls<MultiFilesResponseModel> upload;
    ApiClient::sheard().getAccessTokenByChannelId("c", onSuccess(token), onFailure(token));
    ApiClient::sheard().uploadFilesNew({}, onSuccess(upload), onFailure(upload));
    // These are checked before the loop runs at all: both failures were already delivered inside
    // the calls.
    EXPECT_EQ(token.outcome(), "Please check your internet connection") << "reported before the call returns";
    EXPECT_EQ(upload.outcome(), "Please check your internet connection");
    EXPECT_EQ(describe(token.error), "invalidURL");
    // currentError holds a value only during a failure's delivery, so it reads null once both
    // calls have returned.
    EXPECT_EQ(ApiClient::currentError(), nullptr) << "only while a failure is reported";
    // Draining the loop afterwards proves that no second callback and no request follow the early
    // failure.
    env.runUntilIdle();
    EXPECT_EQ(token.total() + upload.total(), 2);
    EXPECT_EQ(server.requestCount(), 0u);
}

// --- how replies end -------------------------------------------------------------------------------

// What each family of calls ends with for one reply: "success" or the failure text, and the token call's
// typed failure.
struct ReplyCase {
    const char* name;
    // The server's answer to every call of the case; fields left unset take the script's defaults,
    // which the expectations read as a 200 reply.
    Scripted reply;
    const char* strict;        // token, history, topics, organisation, multipart upload: isSuccess must be true
    const char* businessHours; // fails only on isSuccess false
    const char* upload;        // JSON reply; a 2xx reply whose record says isSuccess true
    const char* tokenError;    // kind and status of the token call's failure, "-" for none
};

TEST_F(ClientRepliesTest, EveryReplyEndsInExactlyOneCallbackOnTheMainLoop) {
    // The "no reply within the limit" case ends only because of this limit set on the transport.
    transport->limitTransfersTo(0.5);
    // Across the table: business hours fails only on an explicit isSuccess false, so "{}" passes
    // there alone; the JSON upload still reports "Optional(N)" for text and HTML bodies, where the
    // strict calls report "nil"; a body that fails to decode gives "nil" to all of them.
    const std::vector<ReplyCase> cases = {
        {"success", {.body = R"({"isSuccess":true,"message":"ok"})"}, "success", "success", "success", "-"},
        {"isSuccess false", {.body = R"({"isSuccess":false})"}, "Optional(200)", "Optional(200)", "Optional(200)",
         "refused 200"},
        {"empty object", {.body = "{}"}, "Optional(200)", "success", "Optional(200)", "refused 200"},
        // A status outside 2xx fails every call, whatever its body decodes to.
        {"401 with a JSON body", {.status = 401, .body = R"({"error":"unauthorized"})"}, "Optional(401)",
         "Optional(401)", "Optional(401)", "status 401"},
        {"401 with an empty object", {.status = 401, .body = "{}"}, "Optional(401)", "Optional(401)", "Optional(401)",
         "status 401"},
        {"401 without a body", {.status = 401, .contentType = "", .body = ""}, "Optional(401)", "Optional(401)",
         "Optional(401)", "status 401"},
        {"401 with a text body", {.status = 401, .contentType = "text/plain", .body = "denied"}, "nil", "nil",
         "Optional(401)", "status 401"},
        {"500 with plain text", {.status = 500, .contentType = "text/plain", .body = "boom"}, "nil", "nil",
         "Optional(500)", "status 500"},
        {"500 whose envelope says success", {.status = 500, .body = R"({"isSuccess":true})"}, "Optional(500)",
         "Optional(500)", "Optional(500)", "status 500"},
        {"HTML error page", {.contentType = "text/html", .body = "<html><body>Bad gateway</body></html>"}, "nil",
         "nil", "Optional(200)", "decoding 200"},
        {"bare JSON value", {.body = "true"}, "nil", "nil", "nil", "decoding 200"},
        {"field of the wrong kind", {.body = R"({"isSuccess":"yes"})"}, "nil", "nil", "nil", "decoding 200"},
        {"empty body", {.contentType = "", .body = ""}, "Optional(200)", "Optional(200)", "Optional(200)",
         "decoding 200"},
        {"truncated body", {.behaviour = Behaviour::truncate, .body = R"({"isSuccess":true)"}, "Optional(200)",
         "Optional(200)", "Optional(200)", "transport 200"},
        {"no reply within the limit", {.behaviour = Behaviour::hold}, "nil", "nil", "nil", "transport"},
        {"connection closed without a reply", {.behaviour = Behaviour::close}, "nil", "nil", "nil", "transport"},
    };

    // A running index gives each case a root of its own, such as "/case0/", so each script and its
    // requests sit under a separate path.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = rootFor("case" + std::to_string(index++));
        server.script(root, c.reply);
        pointClientAt(server.url(root));
        // The token is stored again for each case, before any of the seven calls.
        CustomUserDefaultChat::sheard().saveChatToken("tok");
        auto& client = ApiClient::sheard();

        Calls<WebResponnse> token;
        Calls<WebResponseConversationByUUID> history;
        Calls<WebResponseForTopics> topics;
        Calls<WebResponseForOrganization> organisation;
        Calls<WebResonseUploadFile> multipart;
        Calls<WebResponseBusinessHours> hours;
        Calls<MultiFilesResponseModel> upload;
        // All seven calls are issued before any waiting, so they run side by side against the same
        // script.
        client.getAccessTokenByChannelId("c", onSuccess(token), onFailure(token));
        client.getCustomerConversationsByEmail(1, 15, "", 0, "a@b.c", onSuccess(history), onFailure(history));
        client.getTopicByEmail("a@b.c", onSuccess(topics), onFailure(topics));
        client.getOrganizationApi(onSuccess(organisation), onFailure(organisation));
        client.uplaodFiles("conv", {}, onSuccess(multipart), onFailure(multipart));
        client.getIsValidateBusinessHourApi("2024-01-01 10:00:00", 1, onSuccess(hours), onFailure(hours));
        client.uploadFilesNew({{.file = "AAE="}}, onSuccess(upload), onFailure(upload));
        // No callback may run inside its call, even one that fails.
        EXPECT_EQ(token.total() + history.total() + upload.total(), 0) << "never inside the call";

        ASSERT_TRUE(waitUntil([&] {
            return token.total() && history.total() && topics.total() && organisation.total() && multipart.total() &&
                   hours.total() && upload.total();
        }));
        // Draining after the wait lets any second callback show up as a total of 2 in the checks
        // below.
        env.runUntilIdle();
        EXPECT_EQ(token.outcome(), c.strict) << "token";
        EXPECT_EQ(describe(token.error), c.tokenError) << "token";
        if (token.error) {
            // The typed error's text is the very string handed to the plain failure callback.
            EXPECT_EQ(token.error->text, *token.failure);
        }
        EXPECT_EQ(history.outcome(), c.strict) << "history";
        EXPECT_EQ(topics.outcome(), c.strict) << "topics";
        EXPECT_EQ(organisation.outcome(), c.strict) << "organisation";
        EXPECT_EQ(multipart.outcome(), c.strict) << "multipart upload";
        EXPECT_EQ(hours.outcome(), c.businessHours) << "business hours";
        EXPECT_EQ(upload.outcome(), c.upload) << "upload";
        for (int total : {token.total(), history.total(), topics.total(), organisation.total(), multipart.total(),
                          hours.total(), upload.total()})
            EXPECT_EQ(total, 1);
        // offMain records a callback that ran off the main loop, and none of the seven may have
        // done so.
        for (bool off : {token.offMain, history.offMain, topics.offMain, organisation.offMain, multipart.offMain,
                         hours.offMain, upload.offMain})
            EXPECT_FALSE(off);
    }
}

TEST_F(ClientRepliesTest, NoServerAtAllFailsWithNil) {
    // A port that was free a moment ago: nothing listens there now.
    std::string root;
    {
        // The server goes out of scope at the end of this block, so its port was just in use and
        // is now closed, and both calls get a refused connection.
        LoopbackServer gone;
        root = gone.url("/");
    }
    pointClientAt(root);
    Calls<WebResponnse> token;
    Calls<MultiFilesResponseModel> upload;
    ApiClient::sheard().getAccessTokenByChannelId("c", onSuccess(token), onFailure(token));
    ApiClient::sheard().uploadFilesNew({}, onSuccess(upload), onFailure(upload));
    ASSERT_TRUE(waitUntil([&] { return token.total() && upload.total(); }));
    env.runUntilIdle();
    EXPECT_EQ(token.outcome(), "nil");
    EXPECT_EQ(upload.outcome(), "nil");
    // The typed error of the upload says transport, with no status.
    EXPECT_EQ(describe(upload.error), "transport");
}

TEST_F(ClientRepliesTest, TypedFailuresReachACallbackThatAsksForThem) {
    // The body is a valid, empty envelope; only the 401 decides this outcome.
    server.script("/", Scripted{.status = 401, .body = "{}"});
    pointClientAt(server.url("/"));
    std::vector<ApiError> seen;
    ApiClient::sheard().getIsValidateBusinessHourApi(
        "2024-01-01 10:00:00", 1, [](auto&) { ADD_FAILURE() << "a 401 is no success"; },
        ApiClient::typedFailure([&](const ApiError& error) { seen.push_back(error); }));
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    env.runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    // The error carries kind status, code 401, and the same text a plain failure callback would
    // receive.
    EXPECT_EQ(seen[0], (ApiError{ApiError::Kind::status, 401, "Optional(401)"}));

    // A failure text handed over without its error (a stand-in client) still tells its kind.
    const struct {
        const char* text;
        ApiError::Kind kind;
        std::optional<int> status;
    } texts[] = {{"Optional(401)", ApiError::Kind::status, 401},
                 {"Optional(200)", ApiError::Kind::refused, 200},
                 {"nil", ApiError::Kind::transport, std::nullopt},
                 {"Please check your internet connection", ApiError::Kind::invalidURL, std::nullopt}};
    // From text alone the kind is read back: "Optional(N)" gives refused with 200 and status with
    // any other code, "nil" gives transport, and the connection text gives invalidURL.
    for (const auto& t : texts) {
        seen.clear();
        // The wrapped callback is called here directly with a bare string, with no request
        // involved.
        ApiClient::typedFailure([&](const ApiError& error) { seen.push_back(error); })(std::string(t.text));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], (ApiError{t.kind, t.status, t.text}));
    }
}

// The failure text stays what callers rely on; the line a caller prints says what failed: the status
// where a reply carried one, the broken transfer behind a 200, the reply limit a page passed (its
// transfer stopped there, though the server would send for ever), the key that did not decode.
TEST_F(ClientRepliesTest, AFailureSaysWhatFailedBesideItsText) {
    // 64 * 1024 is 65536, the figure the endless case expects to find in its line.
    ApiClient::setMaximumReplyBytes(64 * 1024);
    struct RestoreLimit {
        // The limit is set on ApiClient itself, so the destructor puts the default back even when
        // an ASSERT leaves the test early, and later tests never see the lower limit.
        ~RestoreLimit() { ApiClient::setMaximumReplyBytes(ApiClient::defaultMaximumReplyBytes); }
    } restoreLimit;
    struct Case {
        const char* name;
        Scripted reply;
        const char* text;
        const char* lineHas;
        // The client's own console lines: the text as it always was, and beside it the cause.
        std::vector<std::string> console = {};
    } cases[] = {
        {"a refused token", Scripted{.status = 401, .body = "{}"}, "Optional(401)", "Optional(401)"},
        {"a transfer broken after its 200", Scripted{.behaviour = Behaviour::truncate, .body = R"({"isSuccess":)"},
         "Optional(200)", "", {"Request failed: Optional(200)", "The request failed because "}},
        {"a page past the reply limit", Scripted{.behaviour = Behaviour::endless, .body = R"({"isSuccess":true,"result":[)"},
         "Optional(200)", "The reply passes the size limit of 65536 bytes.",
         {"Request failed: Optional(200)", "The request failed because The reply passes the size limit of 65536 bytes."}},
        {"a page row without its id", Scripted{.body = R"({"isSuccess":true,"result":[{"content":"x"}]})"}, "nil",
         "result[0].id", {"No value for the key result[0].id"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the case's index in the array, so the roots run "/why-0/", "/why-1/" and
        // so on.
        const std::string root = rootFor(std::string("why-") + std::to_string(&c - cases));
        server.script(root, c.reply);
        pointClientAt(server.url(root));
        std::optional<ApiError> seen;
        ApiClient::sheard().getCustomerConversationsByEmail(
            1, 15, "", 0, "a@b.c", [](auto&) { ADD_FAILURE() << "no success"; },
            ApiClient::typedFailure([&](const ApiError& error) { seen = error; }));
        ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
        EXPECT_EQ(seen->text, c.text);
        // An empty lineHas skips this check, as in the broken-transfer case, whose cause text is
        // not fixed.
        if (*c.lineHas) EXPECT_NE(seen->line().find(c.lineHas), std::string::npos) << seen->line();
        // Even when the text is "Optional(200)", the printed line must name a reason other than
        // the status.
        EXPECT_EQ(seen->line().find("Optional(200)"), std::string::npos) << "200 is no reason to fail";
        // The page row case has the text "nil", yet its line names the missing key instead.
        EXPECT_NE(seen->line(), "nil");
        env.runUntilIdle();
        // The console is checked only after draining, and cleared after each case, so no case can
        // match another's lines.
        for (const auto& line : c.console) EXPECT_TRUE(logContains(line)) << line;
        log.clear();
    }
}

// What the server said of a refusal comes with the failure, on one short line, for the caller to show; the
// failure's text stays the status text, and the client itself prints none of it.
TEST_F(ClientRepliesTest, ARefusalCarriesTheServersMessageBesideItsStatusText) {
    // "Quota " plus 300 letters makes 306 bytes, past the 200-byte cut, so the message is kept to
    // its first 200 bytes followed by "...".
    const std::string longMessage = "Quota " + std::string(300, 'x');
    // Characters of two, three and four bytes across the 200th byte.
    const auto across = [](std::size_t before, const char* character) {
        // The character starts "before" bytes in: 199 for two bytes, 198 for three and 197 for
        // four, so each one straddles the 200th byte; the expected message then stops before the
        // character instead of splitting it.
        return std::string(before, 'x') + character + std::string(50, 'y');
    };
    struct Case {
        const char* name;
        Scripted reply;
        // The upload family goes through uploadFilesNew, the others through the token call.
        bool upload;
        const char* text;
        std::optional<std::string> serverMessage;
    } cases[] = {
        {"a full quota", Scripted{.status = 507, .body = R"({"isSuccess":false,"message":"The store is full","id":0})"},
         true, "Optional(507)", "The store is full"},
        {"a file over the limit",
         Scripted{.status = 413, .body = R"({"isSuccess":false,"message":"Too large\n\u001b[2Jfor us"})"}, true,
         "Optional(413)", "Too large  [2Jfor us"},
        {"a long message", Scripted{.status = 507, .body = R"({"isSuccess":false,"message":")" + longMessage + R"("})"},
         true, "Optional(507)", longMessage.substr(0, 200) + "..."},
        {"a long message cut in a two-byte character",
         Scripted{.status = 507, .body = R"({"message":")" + across(199, "\xc3\xa9") + R"("})"}, true,
         "Optional(507)", std::string(199, 'x') + "..."},
        {"a long message cut in a three-byte character",
         Scripted{.status = 507, .body = R"({"message":")" + across(198, "\xe2\x82\xac") + R"("})"}, true,
         "Optional(507)", std::string(198, 'x') + "..."},
        {"a long message cut in a four-byte character",
         Scripted{.status = 507, .body = R"({"message":")" + across(197, "\xf0\x9f\x98\x80") + R"("})"}, true,
         "Optional(507)", std::string(197, 'x') + "..."},
        {"an unknown channel", Scripted{.body = R"({"isSuccess":false,"message":"Unknown channel","id":0})"}, false,
         "Optional(200)", "Unknown channel"},
        {"a refusal that says nothing", Scripted{.status = 401, .body = "{}"}, false, "Optional(401)", std::nullopt},
        // Words outside the envelope's "message": another case of the key, or a text/plain body; an error
        // page of HTML is no words.
        {"a message under another case",
         Scripted{.status = 500, .body = R"({"Message":"An error has occurred."})"}, false, "Optional(500)",
         "An error has occurred."},
        {"a text/plain body",
         Scripted{.status = 503, .contentType = "text/plain", .body = "  Down for maintenance\r\n"}, false,
         "nil", "Down for maintenance"},
        {"a text/plain body with its charset",
         Scripted{.status = 403, .contentType = "text/plain; charset=utf-8", .body = "Channel closed"}, false,
         "nil", "Channel closed"},
        {"an error page",
         Scripted{.status = 502, .contentType = "text/html", .body = "<html>Bad gateway</html>"}, false,
         "nil", std::nullopt},
        {"controls of the C1 range and marks that reorder text",
         Scripted{.status = 400, .contentType = "text/plain", .body = "a\xc2\x85" "b\xe2\x80\xae" "c\xe2\x81\xa6" "d"},
         false, "nil", "a b c d"},
    };
    // In these cases a newline, an escape and each of the multi-byte marks become one blank each,
    // and text/plain bodies are trimmed of surrounding blanks and line ends; JSON replies give the
    // status text, while text and HTML bodies give "nil".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = rootFor(std::string("says-") + std::to_string(&c - cases));
        server.script(root, c.reply);
        pointClientAt(server.url(root));
        std::optional<ApiError> seen;
        std::optional<std::string> text;
        // One typed failure serves both kinds of call, and it records the error whichever path
        // delivers it.
        auto failure = ApiClient::typedFailure([&](const ApiError& error) { seen = error; });
        if (c.upload) {
            ApiClient::sheard().uploadFilesNew({{.file = "aGk=", .fileName = "a.txt"}},
                                               [](auto&) { ADD_FAILURE() << "no success"; }, failure);
        } else {
            // The token call's failure is wrapped so that the plain text is kept for comparison
            // before it is passed on to the typed failure.
            ApiClient::sheard().getAccessTokenByChannelId(
                "c", [](auto&) { ADD_FAILURE() << "no success"; }, [&](std::optional<std::string> given) {
                    text = given;
                    failure(given);
                });
        }
        ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
        EXPECT_EQ(seen->text, c.text);
        if (!c.upload) EXPECT_EQ(text, c.text);
        EXPECT_EQ(seen->serverMessage, c.serverMessage);
        env.runUntilIdle();
        // The server's words travel with the error only and must not appear in the client's own
        // log.
        if (c.serverMessage) EXPECT_FALSE(logContains(*c.serverMessage));
        log.clear();
    }
}

TEST_F(ClientRepliesTest, ReplyBodiesNeverReachTheLog) {
    const std::string secret = "secret-chat-token-0b1f";
    // The secret sits in the reply body under three roots: a success, a 401 refusal, and a reply
    // whose isSuccess has the wrong kind and so fails to decode.
    server.script("/", Scripted{.body = R"({"isSuccess":true,"result":")" + secret + R"("})"});
    server.script("/bad/", Scripted{.status = 401, .body = R"({"isSuccess":false,"result":")" + secret + R"("})"});
    server.script("/junk/", Scripted{.body = R"({"isSuccess":")" + secret + R"("})"});
    for (const char* root : {"/", "/bad/", "/junk/"}) {
        SCOPED_TRACE(root);
        pointClientAt(server.url(root));
        Calls<WebResponnse> token;
        Calls<MultiFilesResponseModel> upload;
        ApiClient::sheard().getAccessTokenByChannelId("c", onSuccess(token), onFailure(token));
        ApiClient::sheard().uploadFilesNew({}, onSuccess(upload), onFailure(upload));
        ASSERT_TRUE(waitUntil([&] { return token.total() && upload.total(); }));
        env.runUntilIdle();
    }
    // The log must hold lines at all; otherwise the absence of the secret would prove nothing.
    EXPECT_FALSE(log.lines().empty());
    EXPECT_FALSE(logContains(secret));
}

} // namespace
} // namespace zorvane::testing
