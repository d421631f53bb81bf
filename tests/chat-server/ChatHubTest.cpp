/*
 * Exercises the chat server's SignalR-style hub end to end over real sockets. It covers
 * negotiation and WebSocket upgrade with a bearer token, and JSON records ended by the 0x1e
 * separator. It also covers the hub methods a widget calls: NewChat, BulkNewChat, SyncMessages,
 * ReadReceipt, ConversationFeedback and CustomerJoinedFromMobile. Most tests take a connected
 * client from the fixture, invoke a method, wait for the listener call or completion the server
 * sends back, and then check the history stored for an email. Agent-side events come from injected
 * messages, the scripted agent or the /control routes. Some tests restart the server with other
 * settings or stop it, to check routes and how connections close.
 */
#include "HubFixture.h"

#include "records/Conversations.h"
#include "records/ReadReceiptRequest.h"
#include "records/RecieveMessage.h"

#include <algorithm>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

namespace zorvane::chatserver::test {
namespace {

using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

// Adds nothing to HubFixture; the tests use its running server, port, token(), connected(),
// newChat() and history().
class ChatHubTest : public HubFixture {};

TEST_F(ChatHubTest, NegotiateAndUpgradeRequireTheAccessToken) {
    TestHttpClient http(port);
    // Without an Authorization header the negotiate endpoint answers 401 before any connection is
    // made.
    const auto refused = http.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1", {}, "");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    const auto bearer = token();
    const auto negotiated =
        http.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1", bearer, "");
    ASSERT_TRUE(negotiated && negotiated->status == 200);
    const auto body = boost::json::parse(negotiated->body).as_object();
    EXPECT_EQ(body.at("negotiateVersion").as_int64(), 1);
    EXPECT_FALSE(body.at("connectionId").as_string().empty());
    // The connectionToken used to open the socket is a separate value, not a copy of the
    // connectionId.
    EXPECT_NE(body.at("connectionToken").as_string(), body.at("connectionId").as_string());
    const auto& transport = body.at("availableTransports").as_array().at(0).as_object();
    EXPECT_EQ(transport.at("transport").as_string(), "WebSockets");
    // The first listed transport must be WebSockets, offering both the text and binary formats.
    EXPECT_EQ(boost::json::serialize(transport.at("transferFormats")), R"(["Text","Binary"])");

    TestHubClient wrongToken(port);
    // A token the server did not issue is refused at the upgrade with the same 401.
    EXPECT_FALSE(wrongToken.open("not-a-token"));
    EXPECT_EQ(wrongToken.lastStatus(), 401);

    // The token in the query serves browsers, which cannot set WebSocket headers.
    TestHubClient byQuery(port);
    EXPECT_TRUE(byQuery.connect(bearer, TestHubClient::TokenPlace::query));
    // Only the query-token client completed a connection, so the count is 1.
    EXPECT_EQ(server->hubConnectionCount(), 1u);
}

TEST_F(ChatHubTest, AConnectionTokenOpensOneWebSocketOnly) {
    const auto bearer = token();
    TestHttpClient http(port);
    const auto negotiated =
        http.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1", bearer, "");
    ASSERT_TRUE(negotiated && negotiated->status == 200);
    const std::string connectionToken(boost::json::parse(negotiated->body).at("connectionToken").as_string());

    // Sends a hand-written upgrade request naming the negotiated connection token. It reads until
    // the socket closes or the 500 ms time-out passes, and returns only the status line.
    auto upgrade = [&] {
        RawConnection raw(port, 500ms);
        raw.send("GET /chatHub?id=" + queryValue(connectionToken) +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                 "Authorization: Bearer " + bearer + "\r\n\r\n");
        auto received = raw.readUntilClosed(); // an upgraded one stays open until the time-out
        return received.bytes.substr(0, received.bytes.find("\r\n"));
    };
    // The first upgrade uses up the connection token, so the second one, with the same token,
    // finds nothing to open and gets 404.
    EXPECT_EQ(upgrade(), "HTTP/1.1 101 Switching Protocols");
    EXPECT_EQ(upgrade(), "HTTP/1.1 404 Not Found");
}

TEST_F(ChatHubTest, NewChatIsAcknowledgedAndEchoedWithTheServerId) {
    auto client = connected();
    // The server answers with two calls in turn: NewChatReceiver acknowledges with the stored row,
    // and ReceiveMessage echoes it back to the sender.
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("mina@example.test", "temp-1", "Where is my order?"), true}));

    const auto ack = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(ack);
    const auto conversation = json::decodeValue<Conversations>(*ack);
    ASSERT_TRUE(conversation.ok()) << conversation.error().description();
    EXPECT_EQ(conversation->tempChatId, "temp-1");
    EXPECT_GT(conversation->id.value_or(0), 0);
    EXPECT_GT(conversation->customerId.value_or(0), 0);
    EXPECT_FALSE(conversation->conversationUid.value_or("").empty());
    EXPECT_EQ(conversation->customerName, "Mina Okafor");
    EXPECT_EQ(conversation->groupId, 7);
    EXPECT_EQ(conversation->type, "text");
    EXPECT_EQ(conversation->content, "Where is my order?");
    EXPECT_EQ(conversation->isFromWidget, true);
    // The acknowledgement names the connection that sent the message.
    EXPECT_EQ(conversation->customerConnectionId, client->connectionId());
    EXPECT_FALSE(conversation->errorCode);

    const auto echo = client->waitForCall("ReceiveMessage");
    ASSERT_TRUE(echo);
    const auto message = json::decodeValue<RecieveMessage>(*echo);
    ASSERT_TRUE(message.ok()) << message.error().description();
    EXPECT_EQ(message->id, conversation->id);
    EXPECT_EQ(message->tempChatId, "temp-1");
    EXPECT_EQ(message->isFromWidget, true);
    EXPECT_EQ(message->conversationUid, conversation->conversationUid);

    // The widget's unsent queue sends the same message again: it is acknowledged, not stored twice.
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("mina@example.test", "temp-1", "Where is my order?"), true}));
    const auto again = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(again);
    // Same tempChatId, so the acknowledgement carries the first id and history still holds a
    // single row.
    EXPECT_EQ(again->at("id").as_int64(), *conversation->id);
    const auto rows = history("mina@example.test");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, *conversation->id);
    EXPECT_EQ(rows[0].tempChatId, "temp-1");
}

TEST_F(ChatHubTest, ACustomerWithoutIdentityIsRefusedWithErrorCode101) {
    auto client = connected();
    // The customer has no email. The server answers with errorCode "101" as a string and echoes
    // the tempChatId, so the widget can match the refusal to its queued item.
    auto message = newChat("", "temp-x", "hello");
    message["conversationUId"] = "00000000-0000-4000-8000-000000000000";
    ASSERT_TRUE(client->invoke("NewChat", array{message, true}));
    const auto ack = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->at("errorCode").as_string(), "101");
    EXPECT_EQ(ack->at("tempChatId").as_string(), "temp-x");

    // In a bulk, such an item is refused the same way at once; the others are answered as usual.
    message["tempChatId"] = "temp-y";
    const array rows{message, newChat("known@example.test", "temp-z", "kept")};
    ASSERT_TRUE(client->invoke("BulkNewChat", array{boost::json::value(rows)}));
    // The refused item gets its own NewChatReceiver before the bulk reply, and the bulk reply
    // lists only the accepted item.
    const auto refusal = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->at("errorCode").as_string(), "101");
    EXPECT_EQ(refusal->at("tempChatId").as_string(), "temp-y");
    const auto reply = client->waitForCall("BulkNewChatListener");
    ASSERT_TRUE(reply);
    const auto bulk = json::decodeValue<BulkConversationModel>(*reply);
    ASSERT_TRUE(bulk.ok()) << bulk.error().description();
    ASSERT_EQ(bulk->conversationVMList.size(), 1u);
    EXPECT_EQ(bulk->conversationVMList[0].tempChatId, "temp-z");
}

TEST_F(ChatHubTest, RecordsAreFramedBySeparatorsAcrossAndWithinFrames) {
    auto client = connected();
    // Builds one invocation record (type 1) with an invocation id, so the server answers with a
    // completion; the trailing 0x1e ends the record.
    const auto join = [](std::string_view id) {
        return boost::json::serialize(object{{"type", 1},
                                             {"invocationId", id},
                                             {"target", "CustomerJoinedFromMobile"},
                                             {"arguments", array{defaultChannel, 0, "device", 5}}}) +
               "\x1e";
    };
    // Two records in one frame, then one record split over two frames.
    ASSERT_TRUE(client->sendFrame(join("1") + join("2")));
    const auto third = join("3");
    ASSERT_TRUE(client->sendFrame(third.substr(0, 10)));
    ASSERT_TRUE(client->sendFrame(third.substr(10)));
    for (const char* id : {"1", "2", "3"}) {
        // A completion with no error field is a successful call.
        const auto completion = client->waitFor([&](const object& r) { return isCompletion(r, id); });
        ASSERT_TRUE(completion) << id;
        EXPECT_FALSE(completion->contains("error"));
    }

    // A wrong channel and an unknown method fail the call; without an id the failure goes to "onError".
    ASSERT_TRUE(client->invoke("CustomerJoinedFromMobile", array{"other-channel", 0, "device", 5}, "4"));
    ASSERT_TRUE(client->invoke("NoSuchMethod", array{}, "5"));
    // No invocation id means no completion can be sent. An argument that is not a message object
    // makes the server call onError on the client instead.
    ASSERT_TRUE(client->invoke("NewChat", array{"not a message", true}));
    for (const char* id : {"4", "5"}) {
        const auto completion = client->waitFor([&](const object& r) { return isCompletion(r, id); });
        ASSERT_TRUE(completion) << id;
        EXPECT_TRUE(completion->at("error").is_string());
    }
    const auto error = client->waitForCall("onError");
    ASSERT_TRUE(error);
    // The onError argument has the shape of a received message.
    EXPECT_TRUE(json::decodeValue<RecieveMessage>(*error).ok());
}

TEST_F(ChatHubTest, BulkNewChatIsAnsweredWithTheStoredRows) {
    auto client = connected();
    const array rows{newChat("bulk@example.test", "q-1", "first"), newChat("bulk@example.test", "q-2", "second")};
    ASSERT_TRUE(client->invoke("BulkNewChat", array{boost::json::value(rows)}));
    const auto reply = client->waitForCall("BulkNewChatListener");
    ASSERT_TRUE(reply);
    const auto bulk = json::decodeValue<BulkConversationModel>(*reply);
    ASSERT_TRUE(bulk.ok()) << bulk.error().description();
    ASSERT_EQ(bulk->conversationVMList.size(), 2u);
    EXPECT_EQ(bulk->conversationVMList[0].tempChatId, "q-1");
    EXPECT_EQ(bulk->conversationVMList[1].tempChatId, "q-2");
    // Items are stored in the order given, so ids increase with position in the bulk.
    EXPECT_LT(bulk->conversationVMList[0].id, bulk->conversationVMList[1].id);
    EXPECT_EQ(history("bulk@example.test").size(), 2u);
}

TEST_F(ChatHubTest, SyncMessagesReturnsWhatCameAfterTheLastId) {
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("sync@example.test", "s-1", "one"), true}));
    const auto ack = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(ack);
    const auto customerId = ack->at("customerId").as_int64();
    const auto firstId = ack->at("id").as_int64();
    const auto uid = std::string(ack->at("conversationUid").as_string());
    // An agent row after the customer's first message; syncing from firstId must return only this
    // row.
    const auto agentRow = server->injectAgentMessage(AgentMessage{.conversationUid = uid, .content = "two"});
    ASSERT_TRUE(agentRow.ok());

    // Customer id first, then the last message id; the other order is understood too.
    for (const auto& arguments : {array{customerId, firstId, client->connectionId()},
                                  array{firstId, customerId, client->connectionId()}}) {
        ASSERT_TRUE(client->invoke("SyncMessages", arguments));
        const auto reply = client->waitForCall("SyncMessagesListener");
        ASSERT_TRUE(reply);
        const auto queue = json::decodeValue<QueueConversationModel>(*reply);
        ASSERT_TRUE(queue.ok()) << queue.error().description();
        ASSERT_TRUE(queue->listConversationVM);
        ASSERT_EQ(queue->listConversationVM->size(), 1u);
        EXPECT_EQ(queue->listConversationVM->at(0).id, agentRow->id);
        EXPECT_EQ(queue->listConversationVM->at(0).content, "two");
    }
}

TEST_F(ChatHubTest, AJoinThatOvertakesTheHistoryRequestStillHearsTheCustomer) {
    // A returning widget with a fresh token: its join by customer id reaches the hub before its history
    // request names the address, so the join cannot bind the token; it completes and binds nothing.
    const auto customer = server->state().openCustomer("back@example.test").value();
    ASSERT_TRUE(server->state().addCustomerMessage({.conversationUid = customer.conversationUid, .content = "hi"}).ok());
    const auto bearer = token();
    TestHubClient client(port);
    ASSERT_TRUE(client.connect(bearer));
    ASSERT_TRUE(client.invoke("CustomerJoinedFromMobile", array{defaultChannel, customer.customerId, "device", 5}, "join"));
    const auto joined = client.waitFor([](const object& r) { return isCompletion(r, "join"); });
    ASSERT_TRUE(joined && !joined->contains("error"));
    // The join completed without error yet left this token bound to no customer.
    EXPECT_EQ(server->state().customerOfToken(bearer), std::nullopt);

    // Once the history request has bound the token, what the agent writes reaches the connection.
    TestHttpClient http(port);
    // Once the history request by email has bound this bearer to the customer, the agent message
    // injected next is pushed to the connection opened earlier.
    const auto reply = http.get("/api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=10&Email=" +
                                    queryValue("back@example.test"),
                                bearer);
    ASSERT_TRUE(reply && reply->status == 200);
    ASSERT_TRUE(server->injectAgentMessage(AgentMessage{.conversationUid = customer.conversationUid, .content = "welcome back"}).ok());
    const auto message = client.waitForCall("ReceiveMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->at("content"), "welcome back");
}

TEST_F(ChatHubTest, ReadReceiptAndFeedbackReachTheHistory) {
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("rate@example.test", "r-1", "hi"), true}));
    const auto ack = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(ack);
    const auto uid = std::string(ack->at("conversationUid").as_string());
    const auto agentRow = server->injectAgentMessage(AgentMessage{.conversationUid = uid, .content = "Hello!"});
    ASSERT_TRUE(agentRow.ok());
    // NewChat's echo arrives first, then the injected agent message, marked as not from the
    // widget.
    ASSERT_TRUE(client->waitForCall("ReceiveMessage")); // the echo
    const auto pushed = client->waitForCall("ReceiveMessage");
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->at("isFromWidget").as_bool(), false);

    // Marks the agent row as seen; the id field carries the customer id from the acknowledgement.
    ASSERT_TRUE(client->invoke("ReadReceipt", array{object{{"conversationUId", uid},
                                                           {"id", ack->at("customerId")},
                                                           {"conversationDetailId", agentRow->id},
                                                           {"isSeen", true},
                                                           {"callerAppType", 5}}},
                               "rr"));
    ASSERT_TRUE(client->waitFor([](const object& r) { return isCompletion(r, "rr"); }));
    // Resolving pushes ConversationStatusListener with isResolved set; feedback is then sent for
    // the resolved conversation.
    ASSERT_TRUE(server->resolveConversation(uid).ok());
    const auto status = client->waitForCall("ConversationStatusListener");
    ASSERT_TRUE(status);
    EXPECT_TRUE(json::decodeValue<ConversationStatusListenerDataModel>(*status)->isResolved);
    ASSERT_TRUE(client->invoke("ConversationFeedback", array{object{{"conversationUid", uid},
                                                                    {"feedback", "Quick and kind"},
                                                                    {"callerAppType", 5},
                                                                    {"rating", 4},
                                                                    {"isSatisfied", true}}},
                               "fb"));
    const auto feedbackDone = client->waitFor([](const object& r) { return isCompletion(r, "fb"); });
    ASSERT_TRUE(feedbackDone);
    EXPECT_FALSE(feedbackDone->contains("error"));

    const auto rows = history("rate@example.test"); // newest first: system row, agent message, customer's
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].type, "system");
    EXPECT_EQ(rows[0].rating, 4);
    EXPECT_EQ(rows[0].feedback, "Quick and kind");
    EXPECT_EQ(rows[1].id, agentRow->id);
    EXPECT_EQ(rows[1].isSeen, true);

    // A rating the server cannot keep is answered with an error, so that the widget sends it again.
    server->state().setRefusesFeedback(true);
    ASSERT_TRUE(client->invoke("ConversationFeedback", array{object{{"conversationUid", uid},
                                                                    {"feedback", "Changed my mind"},
                                                                    {"callerAppType", 4},
                                                                    {"rating", 2},
                                                                    {"isSatisfied", true}}},
                               "fb-2"));
    const auto refused = client->waitFor([](const object& r) { return isCompletion(r, "fb-2"); });
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains("error"));
    // The refused rating leaves the stored rating at 4.
    EXPECT_EQ(history("rate@example.test")[0].rating, 4);
}

TEST_F(ChatHubTest, TheScriptedAgentReadsTypesAndReplies) {
    // startServer replaces the fixture's server with one running the scripted agent.
    auto config = quietConfig();
    config.agentEnabled = true;
    startServer(config);
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("agent@example.test", "a-1", "Is anyone there?"), true}));
    const auto ack = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(ack);
    const auto messageId = ack->at("id").as_int64();

    // The listener calls that follow, in the order they came (pings aside): nothing may be skipped over.
    std::vector<object> calls;
    // Collects the next four invocation records (type 1), allowing 3 s for each. Records of any
    // other type, such as pings (6), are passed over without counting.
    while (calls.size() < 4) {
        const auto next = client->next(3s);
        ASSERT_TRUE(next) << "after " << calls.size() << " calls";
        if (next->at("type").as_int64() == 1) calls.push_back(*next);
    }
    std::vector<std::string> targets;
    for (const auto& call : calls) targets.emplace_back(call.at("target").as_string());
    EXPECT_EQ(targets, (std::vector<std::string>{"ReceiveMessage", "ReadReceiptListener", "TypingIndicatorListener",
                                                 "ReceiveMessage"}));
    // The echo comes first, then the agent's read receipt for that message, a typing indicator,
    // and its reply. The reply quotes the customer's text and has a higher id.
    ASSERT_EQ(calls[0].at("arguments").at(0).at("id").as_int64(), messageId); // the echo
    const auto decodedReceipt = json::decodeValue<ReadReceiptRequest>(calls[1].at("arguments").at(0));
    ASSERT_TRUE(decodedReceipt.ok());
    EXPECT_EQ(decodedReceipt->conversationDetailId, messageId);
    EXPECT_EQ(decodedReceipt->isSeen, true);
    EXPECT_TRUE(json::decodeValue<TypingIndicatorListenerModel>(calls[2].at("arguments").at(0)).ok());
    const auto agentMessage = json::decodeValue<RecieveMessage>(calls[3].at("arguments").at(0));
    ASSERT_TRUE(agentMessage.ok());
    EXPECT_EQ(agentMessage->isFromWidget, false);
    EXPECT_GT(agentMessage->id.value_or(0), messageId);
    EXPECT_NE(agentMessage->content.value_or("").find("Is anyone there?"), std::string::npos);

    // "resolve" is answered by resolving the conversation.
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("agent@example.test", "a-2", " Resolve "), true}));
    const auto status = client->waitForCall("ConversationStatusListener", 3s);
    ASSERT_TRUE(status);
    const auto decodedStatus = json::decodeValue<ConversationStatusListenerDataModel>(*status);
    ASSERT_TRUE(decodedStatus.ok());
    EXPECT_TRUE(decodedStatus->isResolved);
    // The status names the conversation by its number; the resolution's record keeps an id of its own.
    const auto customer = server->state().findByEmail("agent@example.test");
    ASSERT_TRUE(customer);
    EXPECT_EQ(decodedStatus->conversationId, customer->conversationId);
    const auto rows = history("agent@example.test");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].type, "system");
    // The newest history row is the resolution's system row, with the same timestamp as the
    // status.
    EXPECT_EQ(rows[0].timestamp, decodedStatus->timestamp);
    EXPECT_EQ(rows[0].conversationId, customer->conversationId);
    EXPECT_NE(rows[0].id, decodedStatus->conversationId);
}

TEST_F(ChatHubTest, ControlRoutesPlayTheOrganisationsSide) {
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("control@example.test", "c-1", "hi"), true}));
    ASSERT_TRUE(client->waitForCall("NewChatReceiver"));
    TestHttpClient control(port);
    // Posts to a control route with no bearer token and expects 200. Returns the parsed body, or
    // an empty object when no reply came, so later at() calls throw instead of reading missing
    // data.
    const auto post = [&](std::string_view path, std::string body = "{}") {
        const auto reply = control.post(path, std::move(body), {});
        EXPECT_TRUE(reply && reply->status == 200) << path << " " << (reply ? reply->body : "no reply");
        return reply ? boost::json::parse(reply->body).as_object() : object{};
    };

    post("/control/agent-message", R"({"email":"control@example.test","content":"From the control room"})");
    EXPECT_TRUE(client->waitFor([](const object& r) {
        return r.at("type").as_int64() == 1 &&
               r.at("arguments").as_array().at(0).as_object().if_contains("content") &&
               r.at("arguments").as_array().at(0).at("content") == "From the control room";
    }));
    // A message repeated to a length larger than a control request may be, kept; one without an id, not kept.
    const auto longOne = post("/control/agent-message", R"({"email":"control@example.test","content":"ab","bytes":70001})");
    // bytes 70001 repeats "ab" until the content is 70001 bytes long, and the result carries the
    // stored row's id.
    const auto longId = longOne.at("result").at("id").as_int64();
    EXPECT_TRUE(client->waitFor([&](const object& r) {
        return r.at("type").as_int64() == 1 && r.at("arguments").as_array().at(0).as_object().if_contains("content") &&
               r.at("arguments").as_array().at(0).at("content").as_string().size() == 70001u;
    }));
    // withoutId pushes the message with id 0 and stores nothing.
    const auto idless = post("/control/agent-message",
                             R"({"email":"control@example.test","content":"No id","withoutId":true})");
    EXPECT_EQ(idless.at("result").at("id").as_int64(), 0);
    EXPECT_TRUE(client->waitFor([](const object& r) {
        return r.at("type").as_int64() == 1 && r.at("arguments").as_array().at(0).as_object().if_contains("content") &&
               r.at("arguments").as_array().at(0).at("content") == "No id" &&
               r.at("arguments").as_array().at(0).at("id") == 0;
    }));
    const auto kept = history("control@example.test");
    // The long message is stored exactly once, and the id-less one not at all.
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [&](const auto& row) { return row.id == longId; }), 1);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const auto& row) { return row.content == "No id"; }), 0);
    // A bytes of 0 and a withoutId given as a string are each refused with 400.
    for (const char* bad : {R"({"email":"control@example.test","content":"x","bytes":0})",
                            R"({"email":"control@example.test","content":"x","withoutId":"yes"})"}) {
        const auto refused = control.post("/control/agent-message", bad, {});
        EXPECT_TRUE(refused && refused->status == 400) << bad;
    }

    post("/control/typing");
    EXPECT_TRUE(client->waitForCall("TypingIndicatorListener"));
    const auto receipts = post("/control/read-receipt");
    // The test expects one read receipt in the result for this conversation.
    EXPECT_EQ(receipts.at("result").as_array().size(), 1u);
    EXPECT_TRUE(client->waitForCall("ReadReceiptListener"));
    post("/control/resolve");
    EXPECT_TRUE(client->waitForCall("ConversationStatusListener"));
    const auto logout = post("/control/force-logout", R"({"message":"Signed out by the organisation"})");
    // The result is 1 with the single connected client, and that client receives the message as
    // its argument.
    EXPECT_EQ(logout.at("result").as_int64(), 1);
    const auto forced = client->waitForCall("ForceLogoutListener");
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->as_string(), "Signed out by the organisation");

    EXPECT_EQ(post("/control/drop-connections").at("result").as_int64(), 1);
    // Dropping connections closes the client's socket.
    EXPECT_TRUE(client->waitForClose(3s));

    // A hub outage cuts the connections and refuses negotiations while the REST API still answers.
    auto again = connected();
    // During an outage, the open connection is closed and negotiate answers 503. Turning it off
    // restores 200 without a restart.
    EXPECT_EQ(post("/control/hub-outage", R"({"down":true})").at("result").as_int64(), 1);
    EXPECT_TRUE(again->waitForClose(3s));
    const auto negotiate = [&] {
        const auto reply = control.request(boost::beast::http::verb::post, "/chatHub/negotiate?negotiateVersion=1",
                                           token(), "");
        return reply ? reply->status : 0;
    };
    EXPECT_EQ(negotiate(), 503);
    post("/control/hub-outage", R"({"down":false})");
    EXPECT_EQ(negotiate(), 200);

    // Without the setting the routes do not exist.
    auto config = quietConfig();
    config.controlEnabled = false;
    // Restart with the control routes turned off.
    startServer(config);
    TestHttpClient closed(port);
    const auto refused = closed.post("/control/drop-connections", "{}", {});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
}

TEST_F(ChatHubTest, ControlRoutesRefuseKeysTheyDoNotTakeAndValuesOfTheWrongKind) {
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat("named@example.test", "c-1", "hi"), true}));
    ASSERT_TRUE(client->waitForCall("NewChatReceiver"));
    const auto rowsBefore = history("named@example.test").size();
    TestHttpClient control(port);
    // Each case is one bad body, and named lists substrings the 400 message must contain. For a
    // misspelt key such as customerID, that includes the key the route does accept.
    struct Case {
        const char* path;
        const char* body;
        std::vector<std::string> named; // what the refusal names
    };
    const Case cases[] = {
        {"/control/agent-message", R"({"customerID":1,"content":"x"})",
         {"Unknown key \"customerID\"", "\"customerId\""}},
        {"/control/agent-message", R"({"customerId":"abc","content":"x"})", {"\"customerId\" must be a whole number"}},
        {"/control/agent-message", R"({"email":7,"content":"x","sender":false})",
         {"\"email\" must be a string", "\"sender\" must be a string"}},
        {"/control/resolve", R"({"conversationUID":"x","mail":"named@example.test"})",
         {"Unknown keys \"conversationUID\", \"mail\""}},
        {"/control/typing", R"({"conversationUid":12})", {"\"conversationUid\" must be a string"}},
        {"/control/hub-outage", R"({"down":true,"now":true})", {"Unknown key \"now\"", "\"down\""}},
        {"/control/drop-connections", R"({"all":true})", {"Unknown key \"all\" (this route takes none)"}},
        {"/control/refuse-texts", R"({"code":101})", {"\"code\" must be a string or null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        const auto reply = control.post(c.path, c.body, {});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
        const auto message = std::string(boost::json::parse(reply->body).at("message").as_string());
        for (const auto& named : c.named) EXPECT_NE(message.find(named), std::string::npos) << message;
    }
    // Nothing was done in the latest conversation, nor anywhere else.
    EXPECT_EQ(history("named@example.test").size(), rowsBefore);
    // The refused hub-outage and drop-connections bodies left the hub state untouched.
    EXPECT_FALSE(server->hub().inOutage());
    EXPECT_EQ(server->hub().connectionCount(), 1u);
}

TEST_F(ChatHubTest, ServerPingsAndClosesASilentClient) {
    auto config = quietConfig();
    // 50 ms pings and a 400 ms silence limit keep the test short.
    config.hubKeepAliveInterval = 50ms;
    config.hubClientTimeout = 400ms;
    startServer(config);
    auto client = connected();
    const auto ping = client->next(2s);
    ASSERT_TRUE(ping);
    // Type 6 is a ping, sent before the client has said anything.
    EXPECT_EQ(ping->at("type").as_int64(), 6);
    // The client never answers, so the server gives up on it.
    const auto close = client->waitFor([](const object& r) { return r.at("type").as_int64() == 7; }, 3s);
    ASSERT_TRUE(close);
    // The close record (type 7) carries an error that mentions the timeout.
    EXPECT_NE(close->at("error").as_string().find("timeout"), std::string::npos);
    EXPECT_TRUE(client->waitForClose(3s));
}

TEST_F(ChatHubTest, StopClosesOpenHubConnections) {
    auto first = connected();
    auto second = connected();
    ASSERT_EQ(server->hubConnectionCount(), 2u);
    const auto started = std::chrono::steady_clock::now();
    server->stop();
    // stop must not wait for the clients to close on their own.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    for (auto* client : {first.get(), second.get()}) {
        EXPECT_TRUE(client->waitForClose(3s));
        // After the socket closes, the last record received is a close that allows reconnecting.
        const auto close = client->next(100ms);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->at("type").as_int64(), 7);
        EXPECT_EQ(close->at("allowReconnect").as_bool(), true);
    }
    EXPECT_EQ(server->hubConnectionCount(), 0u);
}

} // namespace
} // namespace zorvane::chatserver::test
