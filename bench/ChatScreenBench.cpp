// The chat screen with its real store, list and table (no network: the REST client answers nothing and the
// hub connection takes every call), in conversations of 100 and of 10,000 messages:
// - one received message: stored, merged into the list, the table updated, its receipt sent and stored;
// - a history page of 15 older rows: stored in one transaction, merged below the list, the table updated,
//   receipts sent for the agent's unseen rows;
// - start-up on a stored conversation of 10,000 messages until the list is ready and the table reloaded,
//   against the store's own read of the same conversation.
// Each should cost about the same whatever the conversation's length; the ratios of the medians of three
// repetitions are printed at the end, each against its goal, and the program exits non-zero when one is
// missed. Start-up and the read go first, on the conversation as stored.

#include "records/RecieveMessage.h"

#include "ChatScreenBenchSupport.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zorvane;
using namespace zorvane::bench;

namespace {

// Server ids of the stored conversation start here; a history page takes the ids below it.
constexpr std::int64_t firstStoredId = 1'000'000;
constexpr int pageSize = 15;

// A message of the conversation as the server sends it: the customer's own every other one, every tenth a file.
RecieveMessage messageOf(std::int64_t id, bool fromAgentUnseen = false) {
    const bool fromWidget = !fromAgentUnseen && id % 2 == 0;
    RecieveMessage m{.id = id, .tempChatId = tempIdOf(id), .sender = fromWidget ? "Mina Okafor" : "Ada from Support",
                     .content = "Message " + std::to_string(id) + " about the delivery of order 4711",
                     .type = "text", .customerId = 101, .customerName = "Mina Okafor", .agentId = 42,
                     .timestamp = "2024-03-05T07:08:09", .conversationUid = conversationUid,
                     .isFromWidget = fromWidget, .isSeen = !fromAgentUnseen};
    return m;
}

ConversationsByUUID rowOf(std::int64_t id, bool fromAgentUnseen = false) {
    const auto m = messageOf(id, fromAgentUnseen);
    ConversationsByUUID row{.id = id, .customerId = m.customerId, .agentId = 42, .tempChatId = m.tempChatId,
                            .content = m.content, .timestamp = m.timestamp, .sender = m.sender,
                            .type = id % 10 == 0 ? "file" : "text", .customerName = m.customerName,
                            .conversationUid = conversationUid, .isFromWidget = m.isFromWidget, .isSeen = m.isSeen,
                            .isReceived = true};
    if (id % 10 == 0) {
        row.files = std::vector<FileDataModel>{FileDataModel{
            .url = "https://files.example.invalid/" + std::to_string(id) + ".pdf", .type = "application/pdf",
            .documentName = std::to_string(id) + ".pdf", .isLocalFile = false}};
    }
    return row;
}

StoredConversation& stored(std::int64_t messages) {
    static std::map<std::int64_t, std::unique_ptr<StoredConversation>> conversations;
    auto& slot = conversations[messages];
    if (!slot)
        slot = std::make_unique<StoredConversation>(messages, firstStoredId, [](std::int64_t id) { return rowOf(id); });
    slot->select();
    return *slot;
}

void BM_StartUp(benchmark::State& state) {
    auto& conversation = stored(state.range(0));
    ScopedManualMainLoop loop;
    for (auto _ : state) {
        auto screen = openScreen(conversation, loop);
        state.PauseTiming();
        if (!screen || screen->conversationArrayList.size() != static_cast<std::size_t>(conversation.size))
            state.SkipWithError("the screen did not show the stored conversation");
        screen->close();
        screen.reset();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Arg(10'000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_StoreRead(benchmark::State& state) {
    readWholeConversation(state, stored(state.range(0)));
}
BENCHMARK(BM_StoreRead)->Arg(10'000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_ReceiveMessage(benchmark::State& state) {
    auto& conversation = stored(state.range(0));
    ScopedManualMainLoop loop;
    auto screen = openScreen(conversation, loop);
    if (!screen || screen->conversationArrayList.size() != static_cast<std::size_t>(conversation.size))
        return state.SkipWithError("the screen did not show the stored conversation");
    const std::int64_t id = firstStoredId + conversation.size;
    const RecieveMessage reply = messageOf(id, true);
    for (auto _ : state) {
        screen->receiveMessage(reply);
        loop.runUntilIdle();
        state.PauseTiming();
        if (screen->conversationArrayList.size() != static_cast<std::size_t>(conversation.size) + 1)
            state.SkipWithError("the message was not merged as one new row");
        screen->conversationArrayList.remove(0);
        conversation.forget(id, id);
        state.ResumeTiming();
    }
    screen->close();
}
BENCHMARK(BM_ReceiveMessage)->Arg(100)->Arg(10'000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The screen's own history request, answered at once with a page of older rows: the screen stores it,
// merges it below the list, updates the table and sends the receipts of the agent's rows not yet seen.
void mergeHistoryPage(ChatViewController& screen, SilentApiClient& api, const WebResponseConversationByUUID& page) {
    api.page = page;
    screen.getCustomerConversationByUUID(2, pageSize, conversationUid, 101, "mina@example.test");
    api.page.reset();
}

void BM_MergeHistoryPage(benchmark::State& state) {
    auto& conversation = stored(state.range(0));
    ScopedManualMainLoop loop;
    auto screen = openScreen(conversation, loop);
    if (!screen) return state.SkipWithError("no screen");
    // Older than everything stored, newest first; every third one the agent's and not seen yet.
    WebResponseConversationByUUID page{.isSuccess = true, .pageNumber = 2, .totalPages = 3,
                                       .result = std::vector<ConversationsByUUID>{}};
    for (int n = 0; n < pageSize; ++n) page.result->push_back(rowOf(firstStoredId - 1 - n, n % 3 == 0));
    const std::int64_t oldest = firstStoredId - pageSize;
    auto& api = static_cast<SilentApiClient&>(screen->services().apiClient());
    for (auto _ : state) {
        mergeHistoryPage(*screen, api, page);
        loop.runUntilIdle();
        state.PauseTiming();
        if (screen->conversationArrayList.size() != static_cast<std::size_t>(conversation.size + pageSize))
            state.SkipWithError("the page was not merged as 15 new rows");
        for (int n = 0; n < pageSize; ++n) screen->conversationArrayList.remove(screen->conversationArrayList.size() - 1);
        conversation.forget(oldest, firstStoredId - 1);
        state.ResumeTiming();
    }
    screen->close();
}
BENCHMARK(BM_MergeHistoryPage)->Arg(100)->Arg(10'000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    auto t = runQuietly(argc, argv);
    bool goalsMet = true;
    const auto verdict = [&](bool met) {
        goalsMet = goalsMet && met;
        return met ? "met" : "MISSED";
    };
    const std::pair<const char*, const char*> scaling[] = {
        {"BM_ReceiveMessage", "one received message (stored, merged, table updated)"},
        {"BM_MergeHistoryPage", "a history page of 15 rows (store, list, receipts)"},
    };
    for (const auto& [name, what] : scaling) {
        const double small = t[std::string(name) + "/100/repeats:3_median"];
        const double large = t[std::string(name) + "/10000/repeats:3_median"];
        if (small > 0 && large > 0)
            std::printf("%s: %.0f us at 100 rows, %.0f us at 10,000 rows: %.2fx (goal <= 1.50) %s\n", what,
                        small, large, large / small, verdict(large / small <= 1.5));
    }
    const double startUp = t["BM_StartUp/10000/repeats:3_median"];
    const double read = t["BM_StoreRead/10000/repeats:3_median"];
    if (startUp > 0 && read > 0)
        std::printf("start-up on 10,000 stored messages: %.1f ms, the store's read %.1f ms: %.2fx "
                    "(goal <= 1.30) %s\n",
                    startUp, read, startUp / read, verdict(startUp / read <= 1.3));
    benchmark::Shutdown();
    return goalsMet ? 0 : 1;
}
