/*
 * Checks that BulkNewChatCalls::split cuts a queue of new chat messages into BulkNewChat
 * invocations. Each case builds a queue of text messages of given sizes and splits it under a 32
 * KiB budget. It then compares the result with the queue and with what HubProtocol::invocation and
 * json::encodeValue produce: how many messages each call holds, its byte count, the order, and
 * each encoded entry.
 */
#include "chat/BulkNewChatCalls.h"

#include "platform/hub/HubProtocol.h"
#include "platform/json/RecordCoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// Gives each message a body of `bytes` copies of 'x' and a tempChatId of "temp-N", so every entry
// in a call can be matched to its place in the queue.
NewChatMessage messageOf(std::size_t bytes, int number) {
    NewChatMessage message;
    message.tempChatId = "temp-" + std::to_string(number);
    message.message = std::string(bytes, 'x');
    message.type = "text";
    return message;
}

// The messages go in the queue's order, each call's hub message within the budget unless it carries one
// message alone, every message in exactly one call and as the record coder writes it: the records unchanged.
TEST(BulkNewChatCallsTest, TheQueueGoesInOrderInCallsWithinTheBudgetAndAMessageOverItAlone) {
    constexpr std::size_t budget = 32 * 1024;
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        // How many messages each call carries.
        std::vector<std::size_t> calls;
    };
    // An empty `calls` list with a non-empty queue fixes no shape and only requires more than one
    // call. Forty bodies of 1 KiB come to over 40 KiB, which cannot fit in one call under the 32
    // KiB budget.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one short one", {10}, {1}},
        {"forty of 1 KB", std::vector<std::size_t>(40, 1024), {}},
        {"one over the budget between short ones", {10, 40 * 1024, 10}, {1, 1, 1}},
        {"two over the budget", {200 * 1024, 900 * 1024}, {1, 1}},
        {"short ones after one over the budget", {40 * 1024, 10, 10, 10}, {1, 3}},
        {"one just under the budget, then a short one", {budget - 2048, 2048}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NewChatMessage> queue;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) queue.push_back(messageOf(c.sizes[i], static_cast<int>(i)));
        const auto calls = BulkNewChatCalls::split(queue, budget);
        std::vector<std::size_t> shape;
        // A single cursor runs across all calls, so the entries must follow the queue in order;
        // the check after the loop shows that none was dropped or repeated.
        std::size_t next = 0;
        for (const auto& call : calls) {
            shape.push_back(call.tempChatIds.size());
            ASSERT_EQ(call.arguments.size(), 1u);
            const auto& list = call.arguments[0].as_array();
            ASSERT_EQ(list.size(), call.tempChatIds.size());
            // The invocation as encoded, plus one trailing byte. call.bytes must equal this
            // exactly, so split counts the same bytes the send writes.
            const auto written = HubProtocol::invocation("BulkNewChat", call.arguments, std::nullopt).size() + 1;
            EXPECT_EQ(call.bytes, written);
            // Only calls of two or more messages are held to the budget. A lone message over it,
            // such as the 40 KiB one, goes alone in a call that exceeds it.
            if (list.size() > 1) EXPECT_LE(written, budget);
            for (std::size_t i = 0; i < list.size(); ++i, ++next) {
                EXPECT_EQ(call.tempChatIds[i], queue[next].tempChatId);
                EXPECT_EQ(list[i], *json::encodeValue(queue[next]));
            }
        }
        EXPECT_EQ(next, queue.size());
        // An empty queue must produce no calls at all, so it is compared exactly like the cases
        // with a fixed shape.
        if (!c.calls.empty() || c.sizes.empty()) EXPECT_EQ(shape, c.calls);
        else EXPECT_GT(shape.size(), 1u) << "forty texts of 1 KB pass the budget together";
    }
}

} // namespace
} // namespace zorvane
