#include "TestHubServer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/json/Json.h"
#include "records/ReadReceiptRequest.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace zorvane {
namespace {

using hubtest::TestHubServer;

const std::string rs(1, '\x1e');
constexpr const char* token = "secret-token-31337";
// Real-time bound for socket round trips on 127.0.0.1; timers never wait on it. Transfer threads run below the
// main loop and can be kept waiting for seconds on a busy two-processor machine; nothing here waits for it to pass.
constexpr double socketWait = 30.0;

std::string invocation(const std::string& target, const std::string& argumentJSON) {
    return R"({"type":1,"target":")" + target + R"(","arguments":[)" + argumentJSON + "]}";
}

class RecordingDelegate final : public HubConnectionDelegate {
  public:
    void connectionDidOpen(HubConnectionInterface& connection) override {
        events.push_back("open " + connection.connectionId().value_or("-"));
        errors.emplace_back();
    }
    void connectionDidFailToOpen(const Error& error) override { record("failToOpen", error); }
    void connectionDidClose(const std::optional<Error>& error) override {
        events.push_back("close");
        errors.push_back(error ? error->message : "");
    }
    void connectionWillReconnect(const Error& error) override { record("willReconnect", error); }
    void connectionDidSkipMessage(const Error& error) override { record("skipped", error); }
    void connectionDidReconnect() override {
        events.push_back("reconnect " + (connection ? connection->connectionId().value_or("-") : "?"));
        errors.emplace_back();
    }

    std::vector<std::string> events;
    // The error text of each event, empty when none.
    std::vector<std::string> errors;
    HubConnection* connection = nullptr;

  private:
    void record(const char* event, const Error& error) {
        events.emplace_back(event);
        errors.push_back(error.message);
    }
};

class HubConnectionTest : public ::testing::Test {
  protected:
    ~HubConnectionTest() override {
        connection.reset();
        server.stop();
    }

    void build(bool autoReconnect = false) {
        HubConnectionBuilder builder(*URL::make(server.url("/hub")));
        builder.withLogging(HubLogLevel::trace)
            .withHttpConnectionOptions([](HttpConnectionOptions& options) {
                options.accessTokenProvider = [] { return std::string(token); };
            })
            .withDelegate(delegate);
        if (autoReconnect) builder.withAutoReconnect();
        connection = builder.build();
        delegate->connection = connection.get();
        connection->on<std::string>("Echo", [this](std::string text) { echoes.push_back(std::move(text)); });
    }

    bool waitFor(const std::function<bool()>& done) { return env.loop().runUntil(done, socketWait); }
    bool waitForEvents(std::size_t count) {
        return waitFor([&] { return delegate->events.size() >= count; });
    }
    bool logged(std::string_view needle) const {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    }
    std::size_t countLogged(std::string_view needle) const {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    }

    void open(bool autoReconnect = false) {
        build(autoReconnect);
        connection->start();
        ASSERT_TRUE(waitForEvents(1));
        ASSERT_EQ(delegate->events.front(), "open conn-1");
    }

    // The server calls "Echo" and the test waits until the client has handled it (and so heard the server).
    void serverSays(const std::string& text) {
        const std::size_t before = echoes.size();
        server.sendFrame(invocation("Echo", "\"" + text + "\"") + rs);
        ASSERT_TRUE(waitFor([&] { return echoes.size() > before; }));
    }

    // Returns once the client has read everything the server sent so far: it answers a ping only then.
    void serverWaitsForTheClientToRead() {
        const int before = server.pongs();
        server.sendPing();
        ASSERT_TRUE(waitFor([&] { return server.pongs() > before; }));
    }

    std::vector<boost::json::value> serverMessages(std::size_t count) {
        EXPECT_TRUE(waitFor([&] { return server.messages().size() >= count; }));
        std::vector<boost::json::value> parsed;
        for (const auto& text : server.messages())
            parsed.push_back(boost::json::parse(text));
        return parsed;
    }

    testing::TestEnvironment env;
    CapturingSink& log = env.log();
    TestHubServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<HubConnection> connection;
    std::vector<std::string> echoes;
};

TEST_F(HubConnectionTest, OpensThroughNegotiateWebSocketAndHandshakeWithTheTokenNeverPrinted) {
    open();
    EXPECT_EQ(connection->connectionId(), "conn-1");
    EXPECT_EQ(connection->state(), HubConnectionState::connected);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/hub/negotiate?negotiateVersion=1");
    EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + token);
    EXPECT_TRUE(requests[1].webSocket);
    // The connection token, not the connection id, names the WebSocket.
    EXPECT_EQ(requests[1].target, std::string("/hub?id=token-1&access_token=") + token);
    EXPECT_EQ(requests[1].authorization, std::string("Bearer ") + token);
    EXPECT_EQ(server.handshakes(), std::vector<std::string>{R"({"protocol":"json","version":1})"});

    connection->stop();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"open conn-1", "close"}));
    EXPECT_FALSE(connection->connectionId().has_value());
    EXPECT_FALSE(log.lines().empty());
    EXPECT_FALSE(logged(token));
}

TEST_F(HubConnectionTest, NegotiateRedirectIsFollowedWithItsOwnToken) {
    const std::string target = server.url("/elsewhere");
    server.setNegotiate([target](const TestHubServer::Request&, int n) {
        if (n == 1)
            return TestHubServer::Reply{200, R"({"url":")" + target + R"(","accessToken":"redirected-token"})"};
        return TestHubServer::acceptingReply(n);
    });
    build();
    connection->start();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-2"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/elsewhere/negotiate?negotiateVersion=1");
    EXPECT_EQ(requests[1].authorization, "Bearer redirected-token");
    EXPECT_EQ(requests[2].target, "/elsewhere?id=token-2&access_token=redirected-token");
    EXPECT_EQ(requests[2].authorization, "Bearer redirected-token");
    EXPECT_FALSE(logged("redirected-token"));
}

TEST_F(HubConnectionTest, FailuresToOpenReachOnlyTheFailEvent) {
    struct Case {
        const char* name;
        TestHubServer::Reply negotiate; // status 0: the default accepting reply
        TestHubServer::Handshake handshake;
        const char* error;
    };
    const Case cases[] = {
        {"negotiate error reply", {200, R"({"error":"The tenant is disabled."})"}, TestHubServer::Handshake::accept,
         "The tenant is disabled."},
        {"negotiate refused", {401, ""}, TestHubServer::Handshake::accept, "status 401"},
        {"negotiate reply not JSON", {200, "<html>"}, TestHubServer::Handshake::accept, "not a JSON object"},
        {"negotiate without WebSockets", {200, R"({"connectionId":"c","connectionToken":"t","negotiateVersion":1,"availableTransports":[{"transport":"LongPolling","transferFormats":["Text"]}]})"},
         TestHubServer::Handshake::accept, "no WebSocket transport"},
        {"handshake refused", {0, ""}, TestHubServer::Handshake::refuse, "is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setNegotiate([reply = c.negotiate](const TestHubServer::Request&, int n) {
            return reply.status == 0 ? TestHubServer::acceptingReply(n) : reply;
        });
        server.setHandshake(c.handshake);
        delegate->events.clear();
        delegate->errors.clear();
        build();
        connection->start();
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(delegate->events, std::vector<std::string>{"failToOpen"});
        EXPECT_NE(delegate->errors[0].find(c.error), std::string::npos) << delegate->errors[0];
        EXPECT_EQ(connection->state(), HubConnectionState::disconnected);
        EXPECT_FALSE(connection->connectionId().has_value());
    }
}

TEST_F(HubConnectionTest, StopWhileOpeningFailsTheOpenAndLeavesNothingRunning) {
    build(true);
    connection->start();
    connection->stop();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"failToOpen"});
    EXPECT_NE(delegate->errors[0].find("stopped"), std::string::npos);
    // Give an abandoned request time to come back; nothing of it may reach the delegate.
    env.loop().runUntil([] { return false; }, 0.2);
    env.advance(60);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"failToOpen"});
    EXPECT_EQ(server.webSocketCount(), 0);

    connection->start(); // allowed again
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate->events[1], "open conn-" + std::to_string(server.negotiateCount()));
}

TEST_F(HubConnectionTest, HandshakeWithoutReplyTimesOutOnTheClock) {
    server.setHandshake(TestHubServer::Handshake::silent);
    build(true);
    connection->start();
    ASSERT_TRUE(waitFor([&] { return server.handshakes().size() == 1; }));
    env.advance(14.9);
    EXPECT_TRUE(delegate->events.empty());
    env.advance(0.1);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"failToOpen"});
    EXPECT_NE(delegate->errors[0].find("handshake"), std::string::npos);
}

TEST_F(HubConnectionTest, SendWritesInvocationsWithoutIdAndEncodesRecords) {
    open();
    const ReadReceiptRequest receipt{.conversationUId = "c-1", .id = 7, .conversationDetailId = 99, .isSeen = true};
    EXPECT_TRUE(connection->send("ReadReceipt", receipt).ok());
    EXPECT_TRUE(connection->send("NewChat", receipt, true).ok());
    EXPECT_TRUE(connection->send("BulkNewChat", std::vector<ReadReceiptRequest>{receipt, ReadReceiptRequest{}}).ok());
    EXPECT_TRUE(connection->send("SyncMessages", std::int64_t{12}, std::int64_t{0}, std::string("conn-1")).ok());

    const auto messages = serverMessages(4);
    const boost::json::value receiptJSON =
        boost::json::parse(R"({"conversationUId":"c-1","id":7,"conversationDetailId":99,"isSeen":true})");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], boost::json::parse(R"({"type":1,"target":"ReadReceipt","arguments":[)" +
                                              json::serialize(receiptJSON) + "]}"));
    EXPECT_EQ(messages[1].at("arguments"), (boost::json::array{receiptJSON, true}));
    // One argument, the list: a braced list of one array would be a copy of that array under clang.
    EXPECT_EQ(messages[2].at("arguments"),
              (boost::json::array{boost::json::value(boost::json::array{receiptJSON, boost::json::object{}})}));
    EXPECT_EQ(messages[3].at("arguments"), (boost::json::array{12, 0, "conn-1"}));
    for (const auto& message : messages)
        EXPECT_FALSE(message.as_object().contains("invocationId"));

    connection->stop();
    EXPECT_FALSE(connection->send("ReadReceipt", receipt).ok());
}

TEST_F(HubConnectionTest, InvokeIsCompletedByTheServersCompletion) {
    struct Case {
        const char* reply; // after {"type":3,"invocationId":"<id>"
        bool ok;
        const char* expected; // JSON of the result, or a piece of the error
    };
    const Case cases[] = {
        {R"(,"result":{"joined":true}})", true, R"({"joined":true})"},
        {"}", true, "null"},
        {R"(,"error":"Customer is blocked."})", false, "Customer is blocked."},
    };
    open();
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        std::optional<Result<boost::json::value>> outcome;
        connection->invoke("CustomerJoinedFromMobile", "channel-1", std::int64_t{42}, "device-token", 5,
                           [&](Result<boost::json::value> result) { outcome = std::move(result); });
        const auto messages = serverMessages(++sent);
        const auto& call = messages.back().as_object();
        EXPECT_EQ(call.at("target"), "CustomerJoinedFromMobile");
        EXPECT_EQ(call.at("arguments"), (boost::json::array{"channel-1", 42, "device-token", 5}));
        const std::string id(call.at("invocationId").as_string());
        server.sendFrame(R"({"type":3,"invocationId":")" + id + "\"" + c.reply + rs);
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        ASSERT_EQ(outcome->ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(outcome->value(), boost::json::parse(c.expected));
        } else {
            EXPECT_NE(outcome->error().message.find(c.expected), std::string::npos);
        }
    }
}

TEST_F(HubConnectionTest, InvokeFailsWhenTheConnectionClosesOrIsNotOpen) {
    open();
    std::optional<Result<boost::json::value>> pending;
    connection->invoke("Slow", [&](Result<boost::json::value> result) { pending = std::move(result); });
    serverMessages(1);
    server.sendFrame(R"({"type":7,"error":"Going down."})" + rs);
    ASSERT_TRUE(waitFor([&] { return pending.has_value(); }));
    EXPECT_FALSE(pending->ok());
    EXPECT_EQ(delegate->events.back(), "close");

    std::optional<Result<boost::json::value>> refused;
    connection->invoke("Slow", 1, [&](Result<boost::json::value> result) { refused = std::move(result); });
    EXPECT_FALSE(refused.has_value()); // never inside the caller's own call
    env.runUntilIdle();
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->ok());
}

TEST_F(HubConnectionTest, ListenersDecodeTheirRecordInRegistrationOrder) {
    build();
    std::vector<std::string> calls;
    connection->on<ReadReceiptRequest>("ReadReceiptListener", [&](const ReadReceiptRequest& receipt) {
        calls.push_back("first " + receipt.conversationUId.value_or("?") + " " +
                        std::to_string(receipt.conversationDetailId.value_or(-1)));
    });
    connection->on<ReadReceiptRequest>("ReadReceiptListener", [&](ReadReceiptRequest receipt) {
        calls.push_back("second " + std::to_string(receipt.isSeen.value_or(false)));
    });
    connection->on<std::string>("ForceLogoutListener", [&](std::string text) { calls.push_back("logout " + text); });
    connection->start();
    ASSERT_TRUE(waitForEvents(1));

    server.sendFrame(invocation("ReadReceiptListener", R"({"conversationUId":"c-9","conversationDetailId":314,"isSeen":true})") +
                     rs + invocation("forcelogoutlistener", R"("Signed in elsewhere")") + rs);
    ASSERT_TRUE(waitFor([&] { return calls.size() >= 3; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"first c-9 314", "second 1", "logout Signed in elsewhere"}));

    // A call that expects a result is answered with an error, so the server does not wait forever.
    server.sendFrame(R"({"type":1,"invocationId":"s1","target":"ForceLogoutListener","arguments":["again"]})" + rs);
    const auto messages = serverMessages(1);
    EXPECT_EQ(messages.back().at("type"), 3);
    EXPECT_EQ(messages.back().at("invocationId"), "s1");
    EXPECT_TRUE(messages.back().as_object().contains("error"));
    EXPECT_EQ(calls.back(), "logout again");
}

TEST_F(HubConnectionTest, ListenersAreRemovedByTheirHandlesAlsoWhileAMessageIsDelivered) {
    build();
    std::vector<std::string> calls;
    HubListenerHandle first, second, third;
    first = connection->on<std::string>("Note", [&](std::string text) {
        calls.push_back("first " + text);
        // Itself while it runs, and a later listener of the same message before it has run.
        first.remove();
        third.remove();
    });
    second = connection->on<std::string>("Note", [&](std::string text) { calls.push_back("second " + text); });
    third = connection->on<std::string>("Note", [&](std::string text) { calls.push_back("third " + text); });
    const auto fourth =
        connection->on<std::string>("Note", [&](std::string text) { calls.push_back("fourth " + text); });
    ObserverToken scoped = fourth.scoped();
    EXPECT_TRUE(fourth.isRegistered());
    scoped.reset();
    EXPECT_FALSE(fourth.isRegistered());
    connection->start();
    ASSERT_TRUE(waitForEvents(1));

    server.sendFrame(invocation("Note", R"("one")") + rs + invocation("Note", R"("two")") + rs);
    serverSays("barrier");
    EXPECT_EQ(calls, (std::vector<std::string>{"first one", "second one", "second two"}));
    EXPECT_FALSE(first.isRegistered());
    EXPECT_FALSE(third.isRegistered());
    EXPECT_TRUE(second.isRegistered());

    // With its last listener gone the method has none, as if it had never had one.
    second.remove();
    second.remove();
    server.sendFrame(invocation("Note", R"("three")") + rs);
    serverSays("barrier");
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_TRUE(logged("No listener for \"Note\"."));

    // A handle outliving its connection does nothing.
    connection.reset();
    EXPECT_FALSE(second.isRegistered());
    second.remove();
}

TEST_F(HubConnectionTest, UndecodableArgumentIsLoggedByMethodAndPathOnlyAndDropped) {
    build();
    std::vector<std::int64_t> seen;
    connection->on<ReadReceiptRequest>("ReadReceiptListener",
                                       [&](const ReadReceiptRequest& receipt) { seen.push_back(*receipt.conversationDetailId); });
    connection->start();
    ASSERT_TRUE(waitForEvents(1));
    server.sendFrame(invocation("ReadReceiptListener",
                                R"({"conversationUId":"private-words-4711","conversationDetailId":"unreadable-value"})") +
                     rs + invocation("ReadReceiptListener", R"({"conversationDetailId":2})") + rs);
    ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::int64_t>{2});
    EXPECT_TRUE(logged("\"ReadReceiptListener\""));
    EXPECT_TRUE(logged("conversationDetailId"));
    EXPECT_FALSE(logged("private-words-4711"));
    EXPECT_FALSE(logged("unreadable-value"));
    EXPECT_EQ(connection->state(), HubConnectionState::connected);
}

TEST_F(HubConnectionTest, MessagesAreFramedByTheSeparatorWhateverTheFrames) {
    struct Case {
        const char* name;
        std::string appendedToHandshake;
        std::vector<std::string> frames;
    };
    const std::string a = invocation("Echo", R"("a")"), b = invocation("Echo", R"("b")"), c = invocation("Echo", R"("c")");
    const Case cases[] = {
        {"several messages in one frame", "", {a + rs + b + rs + c + rs}},
        {"one message over two frames", "", {a + rs + b.substr(0, 10), b.substr(10) + rs + c + rs}},
        {"first messages with the handshake reply", a + rs + b + rs, {c + rs}},
        {"pings and unknown types between them", "",
         {a + rs + R"({"type":6})" + rs + R"({"type":99,"novel":[1]})" + rs + b + rs, R"({"type":2,"invocationId":"1","item":0})" + rs + c + rs}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        server.setHandshake(TestHubServer::Handshake::accept, item.appendedToHandshake);
        echoes.clear();
        delegate->events.clear();
        build();
        connection->start();
        ASSERT_TRUE(waitForEvents(1));
        for (const auto& frame : item.frames) {
            server.sendFrame(frame);
        }
        ASSERT_TRUE(waitFor([&] { return echoes.size() >= 3; }));
        EXPECT_EQ(echoes, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(delegate->events.size(), 1u);
        connection->stop();
    }
}

// A message the client cannot take is skipped and the connection stays open, so the next one is
// delivered: dropping the connection would only bring the same message again after every reconnect. A
// message over the limit (whole, or without its separator yet) is never buffered and is reported to the
// delegate; one that does not decode is skipped with a line.
TEST_F(HubConnectionTest, MessagesItCannotTakeAreSkippedAndTheConnectionStaysOpen) {
    constexpr std::size_t limit = 1024 * 1024;
    const std::string prefix = R"({"type":1,"target":"Echo","arguments":[")", suffix = R"("]})";
    const std::string atLimit = prefix + std::string(limit - prefix.size() - suffix.size(), 'x') + suffix;
    const std::string overLimit = prefix + std::string(limit + 1 - prefix.size() - suffix.size(), 'x') + suffix;
    const std::string next = R"({"type":1,"target":"Echo","arguments":["after"]})" + rs;
    const std::string skippedLine = "larger than the limit of 1048576 bytes";
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        std::size_t delivered; // echoes before "after"
        bool reported;         // the delegate hears of a skipped message
        const char* line;      // in the console
    };
    const Case cases[] = {
        {"message of exactly the limit", {atLimit + rs + next}, 1, false, "Connected."},
        {"message one byte over the limit", {overLimit + rs + next}, 0, true, skippedLine.c_str()},
        {"message over the limit before its separator", {overLimit, rs + next}, 0, true, skippedLine.c_str()},
        {"message over four times the limit, in pieces",
         {prefix + std::string(2 * limit, 'x'), std::string(2 * limit + 1, 'x') + suffix + rs + next}, 0, true,
         skippedLine.c_str()},
        {"bad JSON", {"{\"type\":1,\"targ" + rs + next}, 0, false, "not valid JSON"},
        {"no message type", {R"({"target":"Echo"})" + rs + next}, 0, false, "no numeric type"},
        {"a lone surrogate", {R"({"type":1,"target":"Echo","arguments":["\ud800"]})" + rs + next}, 0, false,
         "Skipped a hub message that does not decode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        echoes.clear();
        delegate->events.clear();
        delegate->errors.clear();
        build();
        connection->start();
        ASSERT_TRUE(waitForEvents(1));
        for (const auto& frame : c.frames) server.sendFrame(frame);
        ASSERT_TRUE(waitFor([&] { return !echoes.empty() && echoes.back() == "after"; }));
        ASSERT_EQ(echoes.size(), c.delivered + 1);
        if (c.delivered) EXPECT_EQ(echoes.front().size(), atLimit.size() - prefix.size() - suffix.size());
        if (c.reported) {
            EXPECT_EQ(delegate->events, (std::vector<std::string>{"open conn-1", "skipped"}));
            EXPECT_NE(delegate->errors.back().find(skippedLine), std::string::npos) << delegate->errors.back();
        } else {
            EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-1"});
        }
        EXPECT_TRUE(logged(c.line));
        connection.reset();
        server.dropConnections();
        server.setNegotiate([](const TestHubServer::Request&, int) { return TestHubServer::acceptingReply(1); });
    }
}

// The messages of a reply's list are left out, largest first, until those kept fit the limit, however long
// the ones left out are: the rest of the reply, and the messages after it, arrive on the same connection.
TEST_F(HubConnectionTest, AReplyKeepsTheMessagesThatFitWhateverTheLengthOfThoseLeftOut) {
    constexpr std::size_t limit = 1024 * 1024;
    build();
    std::vector<std::int64_t> listed;
    // What the listeners of each message are told was left out of it.
    std::vector<std::vector<std::int64_t>> leftOut;
    connection->on<std::vector<ReadReceiptRequest>>("Receipts", [&](const std::vector<ReadReceiptRequest>& receipts) {
        for (const auto& receipt : receipts) listed.push_back(receipt.conversationDetailId.value_or(-1));
        leftOut.push_back(connection->leftOutIds());
    });
    connection->on<std::string>("Echo", [&](const std::string&) { leftOut.push_back(connection->leftOutIds()); });
    connection->start();
    ASSERT_TRUE(waitForEvents(1));
    const auto receipt = [](int id, std::size_t length) {
        return R"({"id":)" + std::to_string(id) + R"(,"conversationDetailId":)" + std::to_string(id) +
               R"(,"conversationUId":")" + std::string(length, 'u') + R"("})";
    };
    // Two of 600 KiB fit one by one, not together; one of over four times the limit fits nowhere.
    const std::string reply = invocation("Receipts", "[" + receipt(1, 10) + "," + receipt(2, 600 * 1024) + "," +
                                                         receipt(3, 4 * limit + 1) + "," + receipt(4, 600 * 1024 + 1) +
                                                         "," + receipt(5, 10) + "]");
    server.sendFrame(reply.substr(0, 3 * limit));
    server.sendFrame(reply.substr(3 * limit) + rs + invocation("Echo", R"("after")") + rs);
    ASSERT_TRUE(waitFor([&] { return !echoes.empty(); }));
    EXPECT_EQ(listed, (std::vector<std::int64_t>{1, 2, 5}));
    EXPECT_EQ(echoes, std::vector<std::string>{"after"});
    EXPECT_EQ(countLogged("left out of a hub message"), 2u);
    EXPECT_TRUE(logged("Message 3 of 4194359 bytes left out of a hub message"));
    EXPECT_TRUE(logged("Message 4 of 614455 bytes left out of a hub message"));
    EXPECT_EQ(leftOut, (std::vector<std::vector<std::int64_t>>{{3, 4}, {}}));
    EXPECT_TRUE(connection->leftOutIds().empty());
    EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-1"});
    EXPECT_EQ(connection->state(), HubConnectionState::connected);
}

// A message past the limit is read through however long it is, holding no more than the limit allows: its
// bytes are heard from the server while it takes them, however slowly a long item comes. Once it has failed,
// what comes up to its separator is passed over and is not heard: the server timeout applies.
TEST_F(HubConnectionTest, AMessageReadThroughKeepsTheConnectionUntilItFails) {
    constexpr std::size_t limit = 1024 * 1024;
    open();
    env.advance(20);
    const std::string start = invocation("Receipts", R"([{"conversationDetailId":1},{"conversationUId":")");
    server.sendFrame(start.substr(0, start.size() - 2) + std::string(2 * limit, 'u'));
    ASSERT_TRUE(waitFor([&] { return logged("reading it through"); }));
    // A receipt longer than the limit comes slowly, a piece every 20 s: every piece is heard.
    for (int piece = 0; piece < 3; ++piece) {
        env.advance(20);
        server.sendFrame(std::string(limit, 'u'));
        serverWaitsForTheClientToRead();
    }
    env.advance(29.9); // 109.9 s
    EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-1"});
    // The receipt ends, and the next argument passes the limit where nothing can be left out: the message
    // fails with the bytes that take it there, which are heard; those after them are not.
    server.sendFrame(R"("}],")" + std::string(limit + 1, 'x'));
    serverWaitsForTheClientToRead();
    env.advance(20); // 129.9 s
    server.sendFrame(std::string(limit, 'x'));
    serverWaitsForTheClientToRead();
    env.advance(9.9);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-1"});
    env.advance(0.1);
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"open conn-1", "close"}));
    EXPECT_NE(delegate->errors[1].find("Server timeout"), std::string::npos);
}

// A message read through that comes only as a trickle (a few bytes every 10 s) is not heard from the server:
// 30 s after its last real piece the connection meets the server timeout.
TEST_F(HubConnectionTest, AMessageReadThroughThatOnlyTricklesMeetsTheServerTimeout) {
    constexpr std::size_t limit = 1024 * 1024;
    open();
    const std::string start = invocation("Receipts", R"([{"conversationDetailId":1},{"conversationUId":")");
    server.sendFrame(start.substr(0, start.size() - 2) + std::string(2 * limit, 'u'));
    ASSERT_TRUE(waitFor([&] { return logged("reading it through"); }));
    for (int drop = 0; drop < 2; ++drop) {
        env.advance(10);
        server.sendFrame(std::string(100, 'u'));
        serverWaitsForTheClientToRead();
    }
    env.advance(9.9); // 29.9 s after the last real piece
    EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-1"});
    env.advance(0.1);
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"open conn-1", "close"}));
    EXPECT_NE(delegate->errors[1].find("Server timeout"), std::string::npos);
}

TEST_F(HubConnectionTest, CloseMessageReconnectsOnlyWhenAllowedAndConfigured) {
    struct Case {
        std::string frame;
        bool autoReconnect;
        const char* event;
        const char* error; // empty: no error
    };
    const Case cases[] = {
        {R"({"type":7})", true, "close", ""},
        {R"({"type":7,"error":"Maintenance."})", false, "close", "Maintenance."},
        {R"({"type":7,"error":"Maintenance.","allowReconnect":true})", false, "close", "Maintenance."},
        {R"({"type":7,"error":"Maintenance.","allowReconnect":false})", true, "close", "Maintenance."},
        {R"({"type":7,"error":"Maintenance.","allowReconnect":true})", true, "willReconnect", "Maintenance."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame + (c.autoReconnect ? " with auto reconnect" : ""));
        delegate->events.clear();
        delegate->errors.clear();
        server.setNegotiate([](const TestHubServer::Request&, int) { return TestHubServer::acceptingReply(1); });
        build(c.autoReconnect);
        connection->start();
        ASSERT_TRUE(waitForEvents(1));
        server.sendFrame(c.frame + rs);
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(delegate->events[1], c.event);
        if (*c.error) {
            EXPECT_NE(delegate->errors[1].find(c.error), std::string::npos);
        } else {
            EXPECT_EQ(delegate->errors[1], "");
        }
        connection->stop();
    }
}

// A server that refuses a message while the client still writes it, and cuts the connection at once, the rest
// unread: what it sent first is still read after the refused write, so its close is the end reported; without
// one, the end is a loss. The server answers only once the client's loop stands still, so that the client
// sees its write refused before it reads a byte of the answer.
TEST_F(HubConnectionTest, AServerThatCutsALongWriteShortIsHeardFirst) {
    const std::string words = "The message exceeds the maximum size of 32768 bytes.";
    // Ahead of the close, and longer than one read takes.
    const std::string echo(8000, 'e');
    for (const bool withClose : {true, false}) {
        SCOPED_TRACE(withClose ? "with a close message" : "without one");
        delegate->events.clear();
        delegate->errors.clear();
        echoes.clear();
        server.refuseMessagesOver(32 * 1024,
                                  invocation("Echo", "\"" + echo + "\"") + rs +
                                      (withClose ? R"({"type":7,"error":")" + words + "\"}" + rs : ""));
        build(false);
        connection->start();
        ASSERT_TRUE(waitForEvents(1));
        // Longer than what the two sockets hold: the write is still waiting when the connection is cut.
        ASSERT_TRUE(connection->send("NewChat", std::string(8'000'000, 'x')).ok());
        const int refusals = server.messagesOverLimit();
        ASSERT_TRUE(waitFor([&] { return server.messagesOverLimit() > refusals; }));
        ASSERT_TRUE(server.releaseRefusal(socketWait));
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(delegate->events[1], "close");
        const auto close = HubConnectionInterface::serverClose(Error{ErrorKind::other, delegate->errors[1]});
        if (withClose) {
            ASSERT_TRUE(close) << delegate->errors[1];
            EXPECT_EQ(close->words, words);
        } else {
            // A loss, whichever side of the socket saw it first: the refused write, or the read's end.
            EXPECT_FALSE(close) << delegate->errors[1];
            EXPECT_TRUE(delegate->errors[1].starts_with("Cannot send on the WebSocket") ||
                        delegate->errors[1].starts_with("The WebSocket connection was lost"))
                << delegate->errors[1];
        }
        EXPECT_TRUE(echoes.size() == 1 && echoes.front() == echo) << echoes.size() << " echoes";
        connection->stop();
    }
}

TEST_F(HubConnectionTest, PingsWhenIdleForFifteenSeconds) {
    open();
    env.advance(14.9);
    EXPECT_EQ(countLogged("Sending a ping."), 0u);
    env.advance(0.1);
    EXPECT_EQ(countLogged("Sending a ping."), 1u);
    auto messages = serverMessages(1);
    EXPECT_EQ(messages.back(), boost::json::parse(R"({"type":6})"));

    // Anything sent postpones the next ping; the server keeps talking so it does not time out.
    env.advance(5); // 20 s
    serverSays("still here");
    ASSERT_TRUE(connection->send("IndicateTyping", "x").ok());
    env.advance(14.9); // 34.9 s
    EXPECT_EQ(countLogged("Sending a ping."), 1u);
    env.advance(0.1); // 35 s
    EXPECT_EQ(countLogged("Sending a ping."), 2u);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-1"});
}

TEST_F(HubConnectionTest, PingsCountFromTheLastSendNotTheLastMessageReceived) {
    open();
    // The server talks every five seconds while the client says nothing: the pings still go out.
    for (int second = 5; second <= 25; second += 5) {
        env.advance(5);
        serverSays("tick");
        EXPECT_EQ(countLogged("Sending a ping."), second < 15 ? 0u : 1u) << second << " s";
    }
    env.advance(5); // 30 s: fifteen seconds after the first ping
    EXPECT_EQ(countLogged("Sending a ping."), 2u);
}

TEST_F(HubConnectionTest, ThirtySecondsOfServerSilenceCloseWithAnError) {
    open();
    env.advance(20);
    serverSays("hello"); // silence counts from here
    env.advance(29.9);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"open conn-1"});
    env.advance(0.1);
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"open conn-1", "close"}));
    EXPECT_NE(delegate->errors[1].find("Server timeout"), std::string::npos);
}

TEST_F(HubConnectionTest, ReconnectTriesAfterZeroTwoTenAndThirtySecondsThenCloses) {
    open(true);
    server.setNegotiate([](const TestHubServer::Request&, int n) {
        return n == 1 ? TestHubServer::acceptingReply(n) : TestHubServer::Reply{503, ""};
    });
    server.dropConnections();
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate->events[1], "willReconnect");
    EXPECT_EQ(connection->state(), HubConnectionState::reconnecting);
    EXPECT_FALSE(connection->connectionId().has_value());

    // The first attempt needs no time to pass.
    ASSERT_TRUE(waitFor([&] { return logged("Reconnect attempt 1 failed"); }));
    const double delays[] = {2, 10, 30};
    for (int i = 0; i < 3; ++i) {
        const std::string attempt = "Reconnect attempt " + std::to_string(i + 2);
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(logged(attempt + " will start in"));
        env.advance(delays[i] - 0.01);
        EXPECT_FALSE(logged(attempt + " started."));
        env.advance(0.01);
        EXPECT_TRUE(logged(attempt + " started."));
        ASSERT_TRUE(waitFor([&] { return logged(attempt + " failed"); }));
    }
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"open conn-1", "willReconnect", "close"}));
    EXPECT_NE(delegate->errors[2].find("gave up after 4 attempts"), std::string::npos);
    EXPECT_EQ(server.negotiateCount(), 5);
    EXPECT_EQ(connection->state(), HubConnectionState::disconnected);
    env.advance(600);
    EXPECT_EQ(server.negotiateCount(), 5);
}

// A server that drops every connection right after its handshake: each short-lived connection counts as a
// failed attempt, so the reconnects go on through 0, 2, 10 and 30 s and then give up, instead of starting
// over at 0 after every handshake. A later start that stays up 30 s earns the first delay again.
TEST_F(HubConnectionTest, AConnectionLostSoonAfterItsHandshakeMovesOnToTheNextDelay) {
    open(true);
    auto dropNewest = [&](int connections) {
        ASSERT_TRUE(waitFor([&] { return server.negotiateCount() == connections && connection->state() ==
                                                                                        HubConnectionState::connected; }));
        const auto heard = delegate->events.size();
        server.dropConnections();
        // The loss is heard: a reconnect without delay may have opened the next connection before the loop
        // looks at the state, so the delegate's events say it, not the state.
        ASSERT_TRUE(waitFor([&] {
            return std::any_of(delegate->events.begin() + static_cast<std::ptrdiff_t>(heard), delegate->events.end(),
                               [](const std::string& event) { return event == "willReconnect" || event == "close"; });
        }));
    };
    dropNewest(1);
    const double delays[] = {0, 2, 10, 30};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (delays[i] > 0) {
            env.advance(delays[i] - 0.01);
            EXPECT_EQ(server.negotiateCount(), i + 1);
            env.advance(0.01);
        }
        dropNewest(i + 2);
    }
    ASSERT_TRUE(waitFor([&] { return connection->state() == HubConnectionState::disconnected; }));
    EXPECT_NE(delegate->errors.back().find("gave up after 4 attempts"), std::string::npos);
    env.advance(600);
    EXPECT_EQ(server.negotiateCount(), 5);

    // Started again, it is still failing: the next short-lived connection closes without another attempt.
    const auto events = delegate->events.size();
    connection->start();
    dropNewest(6);
    ASSERT_TRUE(waitFor([&] { return connection->state() == HubConnectionState::disconnected; }));
    EXPECT_EQ(delegate->events.back(), "close");
    EXPECT_GT(delegate->events.size(), events);

    // A connection that stays up 30 s heals it: its loss is retried at once.
    connection->start();
    ASSERT_TRUE(waitFor([&] { return server.negotiateCount() == 7 && connection->state() ==
                                                                          HubConnectionState::connected; }));
    env.advance(20);
    serverSays("still here");
    env.advance(10);
    ASSERT_EQ(connection->state(), HubConnectionState::connected);
    server.dropConnections();
    ASSERT_TRUE(waitFor([&] { return server.negotiateCount() == 8 && connection->state() ==
                                                                          HubConnectionState::connected; }));
    EXPECT_EQ(delegate->events.back(), "reconnect conn-8");
}

TEST_F(HubConnectionTest, TheFiveEventsInOrderAcrossARestartAndAReconnect) {
    server.setNegotiate([](const TestHubServer::Request&, int n) {
        return n == 1 ? TestHubServer::Reply{503, ""} : TestHubServer::acceptingReply(n);
    });
    build(true);
    connection->start();
    ASSERT_TRUE(waitForEvents(1)); // failed to open: no reconnect for a first start
    env.advance(60);
    EXPECT_EQ(server.negotiateCount(), 1);

    connection->start();
    ASSERT_TRUE(waitForEvents(2));
    server.dropConnections();
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(connection->connectionId(), "conn-3");
    connection->stop();
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"failToOpen", "open conn-2", "willReconnect", "reconnect conn-3", "close"}));
    EXPECT_EQ(delegate->errors.back(), "");
}

} // namespace
} // namespace zorvane
