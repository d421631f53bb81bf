/*
 * Exercises the hub wire layer end to end. The framer cuts a byte stream into messages at a record
 * separator, skips oversized messages and trims list items. The protocol reader parses message
 * kinds and handshake replies. The endpoint builds negotiate and WebSocket URLs from a hub
 * address. The framer reports what it dropped through take calls, which hand back the counts and
 * lines gathered so far and reset them, as the repeated takeSkipped check shows.
 */
#include "platform/hub/HubEndpoint.h"
#include "platform/hub/HubMessageFramer.h"
#include "platform/hub/HubProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// Each case feeds its chunks in order and checks the messages that came out and the bytes still
// buffered. For example, "{\"par" and "{\"a\":" are both 5 bytes with no separator yet.
TEST(HubWireTest, FramerSplitsAndJoinsMessagesAcrossChunks) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> messages;
        std::size_t leftOver;
    };
    // The separator comes from the framer's own constant, so the cases never spell out its value.
    const std::string rs(1, HubMessageFramer::recordSeparator);
    const Case cases[] = {
        {"one message", {"{}" + rs}, {"{}"}, 0},
        {"several in one chunk", {"{\"a\":1}" + rs + "{\"b\":2}" + rs + "{}" + rs}, {"{\"a\":1}", "{\"b\":2}", "{}"}, 0},
        {"one split over chunks", {"{\"a\"", ":1}", rs}, {"{\"a\":1}"}, 0},
        {"a complete one and the start of the next", {"{}" + rs + "{\"par"}, {"{}"}, 5},
        {"nothing complete yet", {"{\"a\":"}, {}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh framer per case keeps pending bytes from one case out of the next; 1024 is far
        // above every case's size.
        HubMessageFramer framer(1024);
        std::vector<std::string> got;
        for (const auto& chunk : c.chunks) {
            auto messages = framer.append(chunk);
            ASSERT_TRUE(messages.ok());
            got.insert(got.end(), messages->begin(), messages->end());
        }
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(framer.pendingSize(), c.leftOver);
    }
}

// A message over the limit, whole or still growing, is never buffered: it is dropped up to its separator
// and counted, and the messages around it still come out.
TEST(HubWireTest, FramerSkipsMessagesOverTheLimitWholeOrGrowing) {
    const std::string rs(1, HubMessageFramer::recordSeparator);
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> messages;
        std::size_t skipped;
    };
    // With a limit of 8, exactly 8 bytes still fits. Nine bytes are skipped and counted while the
    // "ok" after them survives. The chunks 5+3 join to 8 and fit, while 5+4 reaches 9 before any
    // separator and is dropped.
    const Case cases[] = {
        {{std::string(8, 'x') + rs}, {std::string(8, 'x')}, 0},
        {{std::string(9, 'x') + rs + "ok" + rs}, {"ok"}, 1},
        {{std::string(5, 'x'), std::string(3, 'x') + rs}, {std::string(8, 'x')}, 0},
        // Still no separator and already too long: its later chunks are dropped as they come.
        {{std::string(5, 'x'), std::string(4, 'x'), std::string(20, 'x'), "x" + rs + "ok" + rs}, {"ok"}, 1},
        {{std::string(9, 'x') + rs + std::string(9, 'y') + rs}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunks.front());
        HubMessageFramer framer(8);
        std::vector<std::string> messages;
        for (const auto& chunk : c.chunks) {
            auto out = framer.append(chunk);
            ASSERT_TRUE(out.ok());
            messages.insert(messages.end(), out->begin(), out->end());
            // Checked after every chunk, so a message that grows without a separator must never
            // sit buffered beyond the limit.
            EXPECT_LE(framer.pendingSize(), 8u);
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(framer.takeSkipped(), c.skipped);
        // A second call returns zero because taking the count resets it.
        EXPECT_EQ(framer.takeSkipped(), 0u);
    }
}

// A message over the limit because of the items of a list in its arguments keeps the rest of its items:
// the largest go, each with a line, until those kept fit; the message is not skipped.
TEST(HubWireTest, FramerLeavesOutTheLargestItemsOfAReply) {
    const std::string rs(1, HubMessageFramer::recordSeparator);
    const auto reply = [](const std::string& items) {
        return R"({"type":1,"target":"SyncMessagesListener","arguments":[{"listConversationVM":[)" + items + "]}]}";
    };
    const std::string small = R"({"id":1,"content":"hello"})";
    // 300 filler bytes plus the 19-byte prefix and the 2-byte closing make the 321 bytes named in
    // the first line below. The same sum gives 141 for the 120-byte item and 131 for the 110-byte
    // one.
    const std::string big = R"({"id":2,"content":")" + std::string(300, 'x') + R"("})";
    const std::string under = R"({"id":3,"content":")" + std::string(120, 'y') + R"("})";
    const std::string alsoUnder = R"({"id":4,"content":")" + std::string(110, 'z') + R"("})";
    HubMessageFramer framer(200);
    std::vector<std::string> messages;
    // The ids left out of each message, by message.
    std::vector<std::vector<std::int64_t>> leftOutIds;
    // In the second reply the 141-byte item is the largest and goes, leaving the 131- and 26-byte
    // items in their original order.
    const std::string wire = reply(small + "," + big) + rs + reply(under + "," + alsoUnder + "," + small) + rs + "{}" + rs;
    // Feeding 16-byte slices makes messages, items and separators straddle chunk boundaries.
    // substr clamps the last, shorter slice.
    for (std::size_t at = 0; at < wire.size(); at += 16) {
        auto out = framer.append(std::string_view(wire).substr(at, 16));
        ASSERT_TRUE(out.ok());
        // takeLeftOutIds may return fewer lists than messages from this call, but never more.
        // Padding with empty lists keeps leftOutIds aligned one to one with messages.
        auto ids = framer.takeLeftOutIds();
        ASSERT_LE(ids.size(), out->size());
        ids.resize(out->size());
        leftOutIds.insert(leftOutIds.end(), ids.begin(), ids.end());
        messages.insert(messages.end(), out->begin(), out->end());
        EXPECT_LE(framer.pendingSize(), 200u);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{reply(small), reply(alsoUnder + "," + small), "{}"}));
    EXPECT_EQ(leftOutIds, (std::vector<std::vector<std::int64_t>>{{2}, {3}, {}}));
    const auto lines = framer.takeLeftOut();
    ASSERT_EQ(lines.size(), 2u);
    // rfind at position 0 returning 0 is a starts-with test, so text after the byte count is not
    // checked.
    EXPECT_EQ(lines[0].rfind("Message 2 of 321 bytes left out of a hub message", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Message 3 of 141 bytes left out of a hub message", 0), 0u) << lines[1];
    EXPECT_EQ(framer.takeSkipped(), 0u);
    EXPECT_FALSE(framer.readingThrough());
}

// Each message kind fills only its own fields: target and arguments for invocations, result for
// completions, and error and allowReconnect for close.
TEST(HubWireTest, ReadsTheMessageKindsTheClientActsOn) {
    auto invocation = HubProtocol::read(R"({"type":1,"target":"ReceiveMessage","arguments":[{"a":1}],"invocationId":"9"})");
    ASSERT_TRUE(invocation.ok());
    EXPECT_EQ(invocation->target, "ReceiveMessage");
    EXPECT_EQ(invocation->arguments.size(), 1u);
    EXPECT_EQ(invocation->invocationId, "9");

    auto completion = HubProtocol::read(R"({"type":3,"invocationId":"4","result":[1,2]})");
    ASSERT_TRUE(completion.ok());
    ASSERT_TRUE(completion->result.has_value());
    EXPECT_TRUE(completion->result->is_array());

    auto close = HubProtocol::read(R"({"type":7,"error":"Maintenance","allowReconnect":true})");
    ASSERT_TRUE(close.ok());
    EXPECT_EQ(close->error, "Maintenance");
    EXPECT_TRUE(close->allowReconnect);

    // An unknown type number is still read and kept rather than refused.
    EXPECT_EQ(HubProtocol::read(R"({"type":42,"whatever":true})")->type, 42);

    // Refused inputs: broken JSON, a non-object, a missing or string type, an invocation missing
    // arguments or target, and a completion without an invocationId.
    for (const char* bad : {"{nope", "[1]", R"({"target":"x"})", R"({"type":"1"})", R"({"type":1,"arguments":[]})",
                            R"({"type":1,"target":"x"})", R"({"type":3,"result":1})"}) {
        EXPECT_FALSE(HubProtocol::read(bad).ok()) << bad;
    }
}

TEST(HubWireTest, HandshakeReplyIsAcceptedOrRefusedWithTheServersText) {
    // Any object without an error field is an acceptance; extra fields such as minorVersion are
    // ignored.
    EXPECT_TRUE(HubProtocol::readHandshakeResponse("{}").ok());
    EXPECT_TRUE(HubProtocol::readHandshakeResponse(R"({"minorVersion":1})").ok());
    auto refused = HubProtocol::readHandshakeResponse(R"({"error":"Requested protocol 'json' is not available."})");
    ASSERT_FALSE(refused.ok());
    // The refusal carries the server's own error text.
    EXPECT_NE(refused.error().message.find("is not available"), std::string::npos);
    EXPECT_FALSE(HubProtocol::readHandshakeResponse("HTTP/1.1 200 OK").ok());
}

// negotiate appends to the hub's path and puts negotiateVersion after any existing query. A
// trailing slash yields "/chatHub/negotiate", not a doubled slash. The WebSocket URL maps http to
// ws and https to wss and percent-encodes id and token, so "+" becomes %2B and "&", "=" become
// %26, %3D.
TEST(HubWireTest, NegotiateAndWebSocketURLsKeepTheHubsPathAndQuery) {
    struct Case {
        const char* hub;
        const char* negotiate;
        const char* webSocket;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5003/chatHub", "http://127.0.0.1:5003/chatHub/negotiate?negotiateVersion=1",
         "ws://127.0.0.1:5003/chatHub?id=t%2B1&access_token=a%26b%3Dc"},
        {"https://chat.example.com/chatHub/?tenant=7", "https://chat.example.com/chatHub/negotiate?tenant=7&negotiateVersion=1",
         "wss://chat.example.com/chatHub/?tenant=7&id=t%2B1&access_token=a%26b%3Dc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hub);
        EXPECT_EQ(HubEndpoint::negotiateURL(c.hub).value(), c.negotiate);
        EXPECT_EQ(HubEndpoint::webSocketURL(c.hub, "t+1", "a&b=c").value(), c.webSocket);
    }
    // A wss address without a port gets 443. The host header leaves out the default port, and the
    // target keeps both path and query.
    auto endpoint = HubEndpoint::make("wss://chat.example.com/chatHub?id=1");
    ASSERT_TRUE(endpoint.ok());
    EXPECT_TRUE(endpoint->secure);
    EXPECT_EQ(endpoint->port, "443");
    EXPECT_EQ(endpoint->hostHeader, "chat.example.com");
    EXPECT_EQ(endpoint->target, "/chatHub?id=1");
    // Schemes other than the web ones, and addresses without a scheme and host, are refused.
    EXPECT_FALSE(HubEndpoint::make("ftp://example.com/hub").ok());
    EXPECT_FALSE(HubEndpoint::make("/relative/hub").ok());
}

} // namespace
} // namespace zorvane
