/*
 * Exercises Session against a loopback test server. Each test builds a Session from an optional
 * RequestInterceptor, a configuration and the fixture's shared transport, starts requests with
 * get, postJSON or upload, and records every completion in an Outcome through record. The tests
 * then wait on the main loop with waitFor or waitUntil and check two things: the Response given to
 * the completion, and what the server saw through requests() and requestCount(). Retry delays are
 * driven by env.advance on the main loop clock, so no real waiting is needed. Several tests call
 * drainTransport and then count completions again, so a completion that arrives late or a second
 * time fails them.
 */
#include "platform/net/NetTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/json/Json.h"
#include "platform/net/RequestInterceptor.h"
#include "platform/net/Session.h"

#include <boost/url/parse.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

using SessionTest = NetTest;

// Replies outside 2xx are failures, which the retrier is asked about up to `maximumRetryCount` times.
SessionConfiguration retrying(int maximumRetryCount) {
    SessionConfiguration configuration;
    configuration.validatesStatus = true;
    configuration.maximumRetryCount = maximumRetryCount;
    return configuration;
}

// One row of the table below. status is the code the Response should report, empty when no reply
// arrived, and error is the expected kind, empty for success. errorContains is searched for in the
// message; the default empty string matches any message, since find of an empty string returns 0.
struct FailureCase {
    const char* name;
    std::string url; // a path on the server, or a whole URL
    std::optional<int> status;
    std::optional<ErrorKind> error;
    const char* errorContains = "";
    const char* bodyText = nullptr; // expected responseString, when it succeeds
};

// Every case uses a fresh Session with a 0.3 s time limit, a 1024-byte body limit and at most
// three redirects, so the /slow, /large and /redirect-loop cases end quickly.
TEST_F(SessionTest, EachReplyOrFailureEndsInExactlyOneCompletionOnTheMainLoop) {
    using Behaviour = LoopbackServer::Scripted::Behaviour;
    // These two scripted paths send bytes that are not an HTTP reply, to check the error given
    // when a peer answers but is no HTTP server.
    server.script("/random-bytes", LoopbackServer::Scripted{.behaviour = Behaviour::raw,
                                                            .body = LoopbackServer::randomBytes()});
    server.script("/bad-status-line",
                  LoopbackServer::Scripted{.behaviour = Behaviour::raw, .body = "HTTP/1.1 abc\r\n\r\n"});
    const std::vector<FailureCase> cases = {
        {"json", "/json", 200, {}, "", R"({"ok":true,"n":7})"},
        {"unauthorized", "/401", 401, {}, "", R"({"error":"unauthorized"})"},
        {"server error", "/500", 500, {}, "", "boom"},
        {"html", "/html", 200, {}, "", "<html><body>Bad gateway</body></html>"},
        {"empty body", "/empty", 200, {}, "", ""},
        {"truncated body keeps its status", "/truncated", 200, ErrorKind::network},
        {"no reply before the time limit", "/slow", {}, ErrorKind::network, "timed out"},
        {"closed without a reply", "/close", {}, ErrorKind::network},
        {"sized body past the limit", "/large", 200, ErrorKind::network, "size limit"},
        {"streamed body past the limit", "/large-stream", 200, ErrorKind::network, "size limit"},
        {"redirect followed", "/redirect", 200, {}, "", R"({"ok":true,"n":7})"},
        {"redirect to another scheme refused", "/redirect-ftp", 302, ErrorKind::network,
         "only http and https"},
        {"endless redirects stopped", "/redirect-loop", 302, ErrorKind::network, "redirects"},
        {"ftp refused at once", "ftp://127.0.0.1/file", {}, ErrorKind::network, "only http and https"},
        {"file refused at once", "file:///etc/passwd", {}, ErrorKind::network, "only http and https"},
        {"not a URL", "http://exa mple.com/", {}, ErrorKind::other, "invalidURL"},
        // Something answered, but no HTTP server: not said as an address nothing answers at, nor as an
        // unsupported URL. (An https address at an http server, whose handshake outlasts this table's time
        // limit, is a case of the chat screen's tests.)
        {"bytes that are no HTTP reply", "/random-bytes", {}, ErrorKind::network, "The reply is not HTTP:"},
        {"a status line that is no HTTP",
         "/bad-status-line",
         {},
         ErrorKind::network,
         "The reply is not HTTP:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case needs a transport; one is made whenever the fixture holds none.
        if (!transport) transport = std::make_shared<CurlTransport>();
        SessionConfiguration configuration;
        configuration.limits.timeout = 0.3;
        configuration.limits.maximumBodySize = 1024;
        configuration.limits.maximumRedirects = 3;
        Session session(nullptr, configuration, transport);
        const std::size_t before = server.requestCount();
        Outcome outcome;
        // Entries starting with a slash are paths on the loopback server; any other entry is used
        // as the whole URL.
        const std::string url = c.url.starts_with("/") ? server.url(c.url) : c.url;
        session.get(url, std::nullopt, {}, record(outcome));
        // The completion must not run synchronously inside get; it may only be counted once the
        // main loop runs.
        EXPECT_EQ(outcome.calls, 0) << "never inside the call that made the request";
        ASSERT_TRUE(waitFor(outcome));
        // Counting again after drainTransport catches a second completion that arrives after the
        // first.
        drainTransport();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.offMain);

        const Response& response = *outcome.response;
        EXPECT_EQ(response.statusCode(), c.status);
        if (c.error) {
            ASSERT_TRUE(response.error.has_value());
            EXPECT_EQ(response.error->kind, *c.error) << response.error->message;
            EXPECT_NE(response.error->message.find(c.errorContains), std::string::npos) << response.error->message;
            // A failed Response also refuses to give its body as a string.
            EXPECT_FALSE(response.responseString().ok());
        } else {
            EXPECT_FALSE(response.error.has_value()) << response.error->message;
            auto body = response.responseString();
            ASSERT_TRUE(body.ok()) << body.error().message;
            EXPECT_EQ(*body, c.bodyText);
        }
        // Non-HTTP schemes and malformed URLs are refused before any connection, so the server's
        // count must not move.
        if (!c.url.starts_with("/")) {
            EXPECT_EQ(server.requestCount(), before) << "refused requests never go out";
        }
    }
}

// Both requests share one session and run at the same time; the 401 keeps its status code next to
// the http error.
TEST_F(SessionTest, StatusValidationTurnsRepliesOutsideTwoHundredsIntoHttpErrors) {
    SessionConfiguration configuration;
    configuration.validatesStatus = true;
    Session session(nullptr, configuration, transport);
    Outcome unauthorized, fine;
    session.get(server.url("/401"), std::nullopt, {}, record(unauthorized));
    session.get(server.url("/json"), std::nullopt, {}, record(fine));
    ASSERT_TRUE(waitUntil([&] { return unauthorized.calls && fine.calls; }));
    ASSERT_TRUE(unauthorized.response->error.has_value());
    EXPECT_EQ(unauthorized.response->error->kind, ErrorKind::http);
    EXPECT_EQ(unauthorized.response->statusCode(), 401);
    EXPECT_FALSE(fine.response->error.has_value());
}

TEST_F(SessionTest, QueryParametersArePercentEncodedAsComponents) {
    Outcome withParameters, without;
    Session session(nullptr, {}, transport);
    // The expected target shows the encoding: keys end up sorted, true becomes 1, and the value is
    // encoded byte by byte. Space becomes %20, & becomes %26, = becomes %3D, / becomes %2F, and é
    // becomes its UTF-8 bytes %C3%A9.
    session.get(server.url("/json"), Parameters{{"q", "a b&c=d/é"}, {"n", 7}, {"on", true}}, {}, record(withParameters));
    // An empty Parameters adds no question mark at all, so the target stays /json.
    session.get(server.url("/json"), Parameters{}, {}, record(without));
    ASSERT_TRUE(waitUntil([&] { return withParameters.calls && without.calls; }));

    std::vector<std::string> targets;
    for (const auto& request : server.requests())
        targets.push_back(request.target);
    // The two requests may reach the server in either order, so the targets are sorted first;
    // plain /json sorts before the one with a query.
    std::sort(targets.begin(), targets.end());
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "/json");
    EXPECT_EQ(targets[1], "/json?n=7&on=1&q=a%20b%26c%3Dd%2F%C3%A9");

    // The hostile value comes back whole: it neither split the query nor added a parameter.
    auto parsed = boost::urls::parse_origin_form(targets[1]);
    ASSERT_TRUE(parsed);
    auto params = parsed->params();
    EXPECT_EQ(params.size(), 3u);
    EXPECT_EQ((*params.find("q")).value, "a b&c=d/é");
}

TEST_F(SessionTest, JsonPostSendsTheParametersAsOneObjectWithItsContentType) {
    Outcome outcome, empty;
    Session session(nullptr, {}, transport);
    // The name holds quotes and a non-ASCII letter, and tags is a nested array, so the sent body
    // must survive JSON escaping.
    session.postJSON(server.url("/json"), Parameters{{"name", "Zoë \"Q\""}, {"id", 42}, {"tags", boost::json::array{"a", 1}}},
                     {{"Authorization", "Bearer secret-token"}}, record(outcome));
    ASSERT_TRUE(waitFor(outcome));
    session.postJSON(server.url("/empty"), std::nullopt, {}, record(empty));
    ASSERT_TRUE(waitFor(empty));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    // The header was given as Authorization but is read back under its lower-case name.
    EXPECT_EQ(requests[0].headers["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(requests[0].headers["authorization"], "Bearer secret-token");
    auto body = json::parse(requests[0].body);
    ASSERT_TRUE(body.ok());
    // The bodies are compared as parsed values, so the key order in the sent text does not matter.
    EXPECT_EQ(*body, (boost::json::value{{"id", 42}, {"name", "Zoë \"Q\""}, {"tags", boost::json::array{"a", 1}}}));

    EXPECT_EQ(requests[1].method, "POST");
    // A JSON post without parameters sends an empty body.
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[1].headers.count("content-type"), 0u) << "no body, no claimed type";
}

TEST_F(SessionTest, UploadsArriveByteForByte) {
    // The payload is 13 bytes: nine of JSON text, then a NUL, a 0xff byte and CR LF. The length is
    // passed so the NUL does not end the string.
    const std::string raw("[{\"a\":1}]\0\xff\r\n", 13);
    const Bytes payload(raw.begin(), raw.end());
    Outcome ready, form;
    Session session(nullptr, {}, transport);
    // A raw upload sends the bytes as given, with the caller's Content-Type.
    session.upload(payload, server.url("/upload"), "POST", {{"Content-Type", "application/json"}}, record(ready));
    ASSERT_TRUE(waitFor(ready));
    session.upload(
        [&](MultipartFormData& data) {
            // The filename holds quotes and CR LF, which must not break the part's header lines.
            data.append(payload, "file", std::string("pic \"1\"\r\n.jpg"), std::string("image/jpeg"));
            data.append("hello", "caption");
        },
        server.url("/upload"), "POST", {}, record(form));
    ASSERT_TRUE(waitFor(form));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers["content-type"], "application/json");
    EXPECT_EQ(requests[0].body, raw);

    // The boundary is not known in advance, so it is read from the Content-Type and used to build
    // the expected body.
    const std::string type = requests[1].headers["content-type"];
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(type.starts_with(prefix)) << type;
    const std::string boundary = type.substr(prefix.size());
    // In the filename each quote becomes %22 and CR LF becomes %0D%0A. Each part ends in CR LF
    // before the next boundary, and the last boundary has a trailing --.
    EXPECT_EQ(requests[1].body, "--" + boundary + "\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"pic %221%22%0D%0A.jpg\"\r\n"
                                "Content-Type: image/jpeg\r\n"
                                "\r\n" + raw + "\r\n"
                                "--" + boundary + "\r\n"
                                "Content-Disposition: form-data; name=\"caption\"\r\n"
                                "\r\n"
                                "hello\r\n"
                                "--" + boundary + "--\r\n");
}

// A server may close a kept-alive connection just as the next request goes out on it. Whatever cannot
// safely be sent twice must then fail where the caller sees it, never reach the server a second time.
TEST_F(SessionTest, RequestsThatAreNotSafeToRepeatAreNeverSentAgainOnANewConnection) {
    using Scripted = LoopbackServer::Scripted;
    // /kept answers and leaves the connection open; /lost closes the connection without any reply.
    server.script("/kept", Scripted{.body = R"({"ok":true})", .keepAlive = true});
    server.script("/lost", Scripted{.behaviour = Scripted::Behaviour::close});
    Session session(nullptr, {}, transport);
    // Each method is tried on a connection just left open by the /kept reply.
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
        SCOPED_TRACE(method);
        // A connection left open by a reply that keeps it alive, for the next request to find.
        Outcome kept;
        session.get(server.url("/kept"), std::nullopt, {}, record(kept));
        ASSERT_TRUE(waitFor(kept));
        ASSERT_EQ(kept.response->statusCode(), 200);

        Outcome lost;
        // The upload goes out under the method being tested, with a four-byte body.
        session.upload(Bytes{'f', 'i', 'l', 'e'}, server.url("/lost"), method, {}, record(lost));
        ASSERT_TRUE(waitFor(lost));
        ASSERT_TRUE(lost.response->error.has_value());
        EXPECT_EQ(lost.response->error->kind, ErrorKind::network);
        // No reply came, so there is no status code.
        EXPECT_FALSE(lost.response->statusCode().has_value());
        std::size_t received = 0;
        // Only requests for /lost with this method are counted; a resend on a new connection would
        // make the count 2.
        for (const auto& request : server.requests()) received += request.target == "/lost" && request.method == method;
        EXPECT_EQ(received, 1u) << "the server got the request once";
    }
}

// The single part is already maximumBodySize bytes, so with its boundary and headers the body
// exceeds the limit. It fails before anything is sent.
TEST_F(SessionTest, FormDataPastTheInMemoryLimitFailsWithoutSending) {
    Outcome outcome;
    Session session(nullptr, {}, transport);
    session.upload([](MultipartFormData& data) { data.append(Bytes(MultipartFormData::maximumBodySize, 'x'), "file"); },
                   server.url("/upload"), "POST", {}, record(outcome));
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome.response->error.has_value());
    EXPECT_EQ(server.requestCount(), 0u);
}

// Adds the current token to every attempt; after a 401 swaps in a fresh token and retries a second later.
class TokenInterceptor : public RequestInterceptor {
  public:
    // The token the next adapt puts in Authorization; retry switches it to fresh after a 401.
    std::string token = "stale";
    int adaptations = 0;
    std::vector<RetryResult> answers; // what to answer after each failure, in order; then doNotRetry
    // The number of retry calls so far, also checked against the retryCount each call receives.
    int retriesAsked = 0;

    // Adapts a copy of the request, so each attempt, retries included, carries the token current
    // at its own adaptation.
    void adapt(const URLRequest& request, const Session&, std::function<void(Result<URLRequest>)> completion) override {
        ++adaptations;
        URLRequest adapted = request;
        adapted.setValue("Bearer " + token, "Authorization");
        completion(adapted);
    }

    void retry(const Response& failed, const Session&, int retryCount, std::function<void(RetryResult)> completion) override {
        // retryCount must run 0, 1, 2 in step with the calls made.
        EXPECT_EQ(retryCount, retriesAsked);
        ++retriesAsked;
        if (failed.statusCode() == 401) token = "fresh";
        // An answer past the end of answers is doNotRetry, so a short list ends the retries.
        completion(retryCount < static_cast<int>(answers.size()) ? answers[retryCount] : RetryResult::doNotRetry());
    }
};

// Trace: the first send carries Bearer stale and fails with a 401, and retry sets the token to
// fresh and asks for a one-second delay. The second adaptation happens only once the clock reaches
// 1.0, and that send carries Bearer fresh.
TEST_F(SessionTest, RetrierRetriesAfterItsDelayOnTheMainLoopClockWithAFreshlyAdaptedRequest) {
    auto interceptor = std::make_shared<TokenInterceptor>();
    interceptor->answers = {RetryResult::retryWithDelay(1.0)};
    SessionConfiguration configuration;
    configuration.validatesStatus = true;
    Session session(interceptor, configuration, transport);
    Outcome outcome;
    auto request = session.get(server.url("/protected"), std::nullopt, {}, record(outcome));

    ASSERT_TRUE(waitUntil([&] { return interceptor->retriesAsked == 1; }));
    // 0.9 s in, the delay has not run out, so no second adaptation has happened yet.
    env.advance(0.9);
    EXPECT_EQ(interceptor->adaptations, 1) << "not before its second";
    // The remaining 0.1 s reaches the delay, and the request is adapted again.
    env.advance(0.1);
    EXPECT_EQ(interceptor->adaptations, 2);
    ASSERT_TRUE(waitFor(outcome));

    EXPECT_FALSE(outcome.response->error.has_value());
    EXPECT_EQ(outcome.response->statusCode(), 200);
    EXPECT_EQ(outcome.response->request.value("Authorization"), "Bearer fresh");
    // retryCount counts retries, not sends: two sends make one retry.
    EXPECT_EQ(request->retryCount(), 1);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers["authorization"], "Bearer stale");
    EXPECT_EQ(requests[1].headers["authorization"], "Bearer fresh");
}

TEST_F(SessionTest, RetrierAnswersDecideHowOftenARequestIsSent) {
    struct Case {
        const char* name;
        std::vector<RetryResult> answers;
        std::size_t sent;
        ErrorKind error;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"do not retry", {RetryResult::doNotRetry()}, 1, ErrorKind::http, "Response status code was unacceptable: 500."},
        {"replace the error", {RetryResult::doNotRetryWithError(Error{ErrorKind::other, "gave up"})}, 1, ErrorKind::other, "gave up"},
        {"retry twice, then stop", {RetryResult::retry(), RetryResult::retry()}, 3, ErrorKind::http, "Response status code was unacceptable: 500."},
        {"a retrier that never stops is capped", std::vector<RetryResult>(100, RetryResult::retry()), 4, ErrorKind::http, "Response status code was unacceptable: 500."},
    };
    // retrying(3) allows three retries, so a retrier that always answers retry gets one send plus
    // three retries, 4 in all. Two retry answers followed by the default doNotRetry give 3 sends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto interceptor = std::make_shared<TokenInterceptor>();
        interceptor->answers = c.answers;
        Session session(interceptor, retrying(3), transport);
        const std::size_t before = server.requestCount();
        Outcome outcome;
        session.get(server.url("/500"), std::nullopt, {}, record(outcome));
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(server.requestCount() - before, c.sent);
        ASSERT_TRUE(outcome.response->error.has_value());
        EXPECT_EQ(outcome.response->error->kind, c.error);
        EXPECT_EQ(outcome.response->error->message, c.message);
        EXPECT_EQ(outcome.response->statusCode(), 500);
    }
}

// The interceptor roles are answered through completions that an implementation could call twice (a
// token refresh answering from two replies). Only the first answer counts: one send per adaptation, one
// retry per failure, one completion per request.
TEST_F(SessionTest, AnInterceptorThatAnswersTwiceIsHeardOnce) {
    // Calls each completion twice. Only the first failure gets the case's two answers; any later
    // failure gets doNotRetry.
    struct Twice : RequestInterceptor {
        RetryResult first, second;
        int adaptations = 0, retries = 0;
        void adapt(const URLRequest& request, const Session&, std::function<void(Result<URLRequest>)> completion) override {
            ++adaptations;
            completion(request);
            completion(request);
        }
        void retry(const Response&, const Session&, int retryCount, std::function<void(RetryResult)> completion) override {
            ++retries;
            if (retryCount > 0) return completion(RetryResult::doNotRetry());
            completion(first);
            completion(second);
        }
    };
    struct Case {
        const char* name;
        RetryResult first, second;
    };
    const std::vector<Case> cases = {
        {"retry, retry", RetryResult::retry(), RetryResult::retry()},
        {"retry later, twice", RetryResult::retryWithDelay(1.0), RetryResult::retryWithDelay(1.0)},
        {"retry, then give up", RetryResult::retry(), RetryResult::doNotRetry()},
        {"give up, then retry", RetryResult::doNotRetry(), RetryResult::retry()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!transport) transport = std::make_shared<CurlTransport>();
        auto interceptor = std::make_shared<Twice>();
        interceptor->first = c.first;
        interceptor->second = c.second;
        Session session(interceptor, retrying(5), transport);
        const std::size_t before = server.requestCount();
        Outcome outcome;
        session.get(server.url("/500"), std::nullopt, {}, record(outcome));
        // Up to four rounds: run the loop until the request ends or a delayed retry is pending,
        // then advance one second to fire it. This covers the delayed cases.
        for (int step = 0; step < 4 && outcome.calls == 0; ++step) {
            env.loop().runUntil([&] { return outcome.calls > 0 || env.loop().delayedCount() > 0; }, wait);
            env.advance(1.0);
        }
        ASSERT_TRUE(waitFor(outcome));
        // Advance past any delay and drain, so a duplicate retry or completion has time to show in
        // the counts.
        env.advance(5.0);
        drainTransport();
        // Trace for a first answer of retry: send 1 fails and is retried, send 2 fails, and
        // retryCount 1 gets doNotRetry. Each send had one adaptation and one retry question, so
        // all three counts are 2. With doNotRetry first there is one of each.
        const std::size_t sends = c.first.kind == RetryResult::Kind::doNotRetry ? 1 : 2;
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(server.requestCount() - before, sends);
        EXPECT_EQ(interceptor->adaptations, static_cast<int>(sends));
        EXPECT_EQ(interceptor->retries, static_cast<int>(sends));
    }
}

TEST_F(SessionTest, AnAdapterErrorFailsTheRequestWithoutSendingIt) {
    struct Refusing : RequestInterceptor {
        void adapt(const URLRequest&, const Session&, std::function<void(Result<URLRequest>)> completion) override {
            completion(Result<URLRequest>::failure(ErrorKind::other, "no token"));
        }
    };
    Session session(std::make_shared<Refusing>(), {}, transport);
    Outcome outcome;
    session.get(server.url("/json"), std::nullopt, {}, record(outcome));
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome.response->error.has_value());
    // The adapter's message reaches the caller unchanged.
    EXPECT_EQ(outcome.response->error->message, "no token");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(SessionTest, CancelAndShutdownEndARequestInFlightOnce) {
    Session session(nullptr, {}, transport);
    Outcome cancelled, shutDown, cancelledDuringDelay;
    auto request = session.get(server.url("/slow"), std::nullopt, {}, record(cancelled));
    session.get(server.url("/slow?second"), std::nullopt, {}, record(shutDown));
    // Both requests must reach the server before the test acts, so each is truly in flight.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));

    request->cancel();
    ASSERT_TRUE(waitFor(cancelled));
    ASSERT_TRUE(cancelled.response->error.has_value());
    EXPECT_EQ(cancelled.response->error->kind, ErrorKind::cancelled);
    // Cancelling one request leaves the other untouched.
    EXPECT_EQ(shutDown.calls, 0);

    // drainTransport acts as the shutdown here. It ends the second, still unanswered request with
    // a cancelled error and must not end the first one again.
    drainTransport();
    EXPECT_EQ(cancelled.calls, 1);
    ASSERT_EQ(shutDown.calls, 1);
    EXPECT_EQ(shutDown.response->error->kind, ErrorKind::cancelled);
    EXPECT_FALSE(cancelled.offMain || shutDown.offMain);

    // A request waiting out a retry delay ends at once too, and the delay later does nothing.
    transport = std::make_shared<CurlTransport>();
    auto interceptor = std::make_shared<TokenInterceptor>();
    interceptor->answers = {RetryResult::retryWithDelay(5.0)};
    SessionConfiguration configuration;
    configuration.validatesStatus = true;
    // The Session is a temporary; only the returned request is kept and cancelled.
    auto waiting = Session(interceptor, configuration, transport).get(server.url("/500"), std::nullopt, {}, record(cancelledDuringDelay));
    ASSERT_TRUE(waitUntil([&] { return interceptor->retriesAsked == 1; }));
    waiting->cancel();
    // After the cancel, ten seconds pass, beyond the five-second delay. A single adaptation shows
    // the delay did not send again.
    env.runUntilIdle();
    env.advance(10);
    EXPECT_EQ(cancelledDuringDelay.calls, 1);
    EXPECT_EQ(cancelledDuringDelay.response->error->kind, ErrorKind::cancelled);
    EXPECT_EQ(interceptor->adaptations, 1);
}

TEST_F(SessionTest, NothingIsPrintedAndDescriptionsLeaveOutTheQuery) {
    CapturingSink& log = env.log();
    Session session(nullptr, {}, transport);
    Outcome outcome;
    session.get(server.url("/json"), Parameters{{"access_token", "s3cr3t"}}, {{"Authorization", "Bearer s3cr3t"}},
                record(outcome));
    ASSERT_TRUE(waitFor(outcome));
    // The secret is passed both in the query and in a header, and nothing may reach the captured
    // log.
    EXPECT_TRUE(log.lines().empty());
    const std::string description = outcome.response->request.description();
    // The description is the method and URL without the query, so access_token stays out of it.
    EXPECT_EQ(description, "GET " + server.url("/json"));
}

TEST_F(SessionTest, AnUploadHasNoTotalTimeLimitAndFailsOnlyWhenItStalls) {
    if (!transport) transport = std::make_shared<CurlTransport>();
    SessionConfiguration configuration;
    configuration.limits.timeout = 0.3; // requests answered at once keep theirs
    configuration.limits.stallBytesPerSecond = 1000;
    configuration.limits.stallSeconds = 1;
    Session session(nullptr, configuration, transport);
    Outcome get, upload;
    // The same /slow path that times out the GET ends the upload through the stall limits instead.
    session.get(server.url("/slow"), std::nullopt, {}, record(get));
    session.upload(Bytes{'f', 'i', 'l', 'e'}, server.url("/slow"), "POST", {}, record(upload));
    ASSERT_TRUE(waitFor(get));
    ASSERT_TRUE(waitFor(upload));
    EXPECT_EQ(get.response->error->message, "The request timed out.");
    EXPECT_EQ(upload.response->error->message, "The transfer stalled.");
}

} // namespace
} // namespace zorvane::testing
