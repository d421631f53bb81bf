// The conversation list under the chat screen: one received message merged into a conversation of
// 100 and of 10,000 rows (and put in the store's order among rows that all share its second), a history
// page of 15 rows appended below them, and rows looked up by provisional id. The list should cost the same
// whatever the conversation's length (goal: 10,000 rows at most 1.5x 100 rows each); the program exits
// non-zero when a goal is missed.

#include "chat/ConversationList.h"
#include "chat/ConversationMerge.h"
#include "chat/HistoryPageMerge.h"
#include "chat/IncomingMessageRows.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zorvane {
namespace {

std::string tempId(std::int64_t n) {
    char text[64];
    std::snprintf(text, sizeof text, "%08lld-1F2D-4E55-9A7B-0C3D2E1F4A5B", static_cast<long long>(n));
    return text;
}

RecieveMessage message(std::int64_t n) {
    return RecieveMessage{.id = n, .tempChatId = tempId(n), .sender = "Ayesha",
                          .content = "Message number " + std::to_string(n) + " about the tax return",
                          .type = "text", .customerId = 42, .customerName = "Ayesha", .agentId = 7,
                          .timestamp = "2024-03-05T07:08:09", .conversationUid = "conv-1", .isFromWidget = n % 2 == 0};
}

// A conversation of `size` rows, newest first, with server ids 1..size.
ConversationList conversation(std::int64_t size) {
    std::vector<ConversationsByUUID> rows;
    rows.reserve(static_cast<std::size_t>(size));
    for (std::int64_t n = size; n >= 1; --n) rows.push_back(getConversationFromReceiveMsg(message(n)));
    return ConversationList(std::move(rows));
}

// One new message merged at the top; taking it off again keeps the conversation's length.
void BM_MergeReceivedMessage(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    ConversationList list = conversation(size);
    const ConversationsByUUID received = getConversationFromReceiveMsg(message(size + 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(mergeIntoConversation(list, received));
        list.remove(0);
    }
}
BENCHMARK(BM_MergeReceivedMessage)->Arg(100)->Arg(10000);

// The conversation as the store gives it, its rows without a date of their own (their time is their text),
// every one of the same second, as a bot's or an import's: one new message merged and put where the store
// lists it, at the top; taking it off again keeps the conversation's length.
void BM_PlaceReceivedMessage(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    std::vector<ConversationsByUUID> rows;
    rows.reserve(static_cast<std::size_t>(size));
    for (std::int64_t n = size; n >= 1; --n) {
        rows.push_back(getConversationFromReceiveMsg(message(n)));
        rows.back().createdOn.reset();
    }
    ConversationList list(std::move(rows));
    const ConversationsByUUID received = getConversationFromReceiveMsg(message(size + 1));
    for (auto _ : state) {
        const auto merged = placeInStoreOrder(list, mergeIntoConversation(list, received));
        if (merged.index != 0) state.SkipWithError("the message was not placed on top");
        list.remove(merged.index);
    }
}
BENCHMARK(BM_PlaceReceivedMessage)->Arg(100)->Arg(10000);

// The echo of a message already shown replaces its row in place.
void BM_MergeEcho(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    ConversationList list = conversation(size);
    std::vector<ConversationsByUUID> echoes;
    for (std::int64_t n = 1; n <= 64; ++n) echoes.push_back(getConversationFromReceiveMsg(message(n * size / 64)));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mergeIntoConversation(list, echoes[next]));
        next = (next + 1) % echoes.size();
    }
}
BENCHMARK(BM_MergeEcho)->Arg(100)->Arg(10000);

void BM_FindByTempChatId(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    const ConversationList list = conversation(size);
    std::vector<std::string> keys;
    for (std::int64_t n = 1; n <= 64; ++n) keys.push_back(tempId(n * size / 64));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.indexOfTempChatId(keys[next]));
        next = (next + 1) % keys.size();
    }
}
BENCHMARK(BM_FindByTempChatId)->Arg(100)->Arg(10000);

// A page of 15 older rows below the oldest; taking them off again keeps the length.
void BM_AppendOlderPage(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    ConversationList list = conversation(size);
    std::vector<ConversationsByUUID> page;
    for (std::int64_t n = 0; n < 15; ++n) page.push_back(getConversationFromReceiveMsg(message(-1 - n)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(appendOlderPage(list, page));
        for (int n = 0; n < 15; ++n) list.remove(list.size() - 1);
    }
}
BENCHMARK(BM_AppendOlderPage)->Arg(100)->Arg(10000);

} // namespace
} // namespace zorvane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zorvane::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool goalsMet = true;
    const auto verdict = [&](bool met) {
        goalsMet = goalsMet && met;
        return met ? "met" : "MISSED";
    };
    const std::pair<const char*, const char*> measures[] = {
        {"BM_MergeReceivedMessage", "one received message merged"},
        {"BM_PlaceReceivedMessage", "one received message merged and placed among rows of its second"},
        {"BM_MergeEcho", "one echo replacing its row"},
        {"BM_FindByTempChatId", "one row found by provisional id"},
        {"BM_AppendOlderPage", "a page of 15 older rows appended"},
    };
    for (const auto& [name, what] : measures) {
        const double small = reporter.times[std::string(name) + "/100"];
        const double large = reporter.times[std::string(name) + "/10000"];
        if (small > 0 && large > 0) {
            std::printf("%s: %.0f ns at 100 rows, %.0f ns at 10,000 rows: %.2fx (goal <= 1.50) %s\n", what,
                        small, large, large / small, verdict(large / small <= 1.5));
        }
    }
    benchmark::Shutdown();
    return goalsMet ? 0 : 1;
}
