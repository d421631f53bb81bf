// Decoding one history page of 100 fully populated messages, against parsing the same text with
// Boost.JSON alone (the floor). Goal: the full decode costs at most twice the bare parse, held against both
// floors (the arena parse is the stricter). And the unsent queue's flush of 10,000 texts written as hub messages
// in calls each within the budget of one hub message, against one call carrying them all. Goal: at most 1.5x.
// The program exits non-zero when a goal is missed.

#include "chat/BulkNewChatCalls.h"
#include "platform/hub/HubArgument.h"
#include "platform/hub/HubProtocol.h"
#include "platform/json/Json.h"
#include "platform/json/RecordCoder.h"
#include "records/NewChatMessage.h"
#include "records/WebResponnse.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include <cstdio>
#include <map>
#include <string>

using namespace zorvane;

namespace {

ConversationsByUUID fullMessage(std::int64_t n) {
    const std::string s = std::to_string(n);
    return ConversationsByUUID{
        .id = 100000 + n, .customerId = 4711, .customerConnectionId = "conn-" + s,
        .customerEmail = "customer@example.invalid", .toUserId = 12, .agentId = 34, .status = 1,
        .tempChatId = "8C1E3B9A-1F2D-4E55-9A7B-0C3D2E1F" + std::string(4 - std::min<std::size_t>(4, s.size()), '0') + s,
        .fromUserId = 56, .groupId = 78, .conversationId = 9001,
        .content = "Hello, I have a question about my tax return for last year, message number " + s,
        .timestamp = "2024-03-05T14:07:09", .sender = "Agent Smith", .receiver = "Customer", .type = "text",
        .source = "Mobile_IOS", .groupName = "Support", .forwardedTo = 0, .tiggerevent = 0,
        .customerName = "Jane Customer", .conversationUid = "5B7C1E3A-9D2F-4E11-8A6B-2C3D4E5F6A7B",
        .isAgentReplied = true, .isResolved = false, .isFromWidget = n % 2 == 0, .isPrivate = false,
        .childConversationCount = 0, .conversationType = "text", .pageId = "", .pageName = "",
        .base64Image = "", .fileLocalUri = "", .isRecordUpdated = false, .isNewMessageReceive = true,
        .isDownloading = false, .isSeen = true, .isUpdateStatus = true, .isShowLocalFiles = false,
        .isNotNewChat = false, .isWelcomeMessage = false, .caption = "", .isFailed = false, .isReceived = true,
        .topicId = 3, .createdOn = Date(731340429.0 + static_cast<double>(n)), .topicMessage = "Tax return",
        .rating = 5, .feedback = "", .voiceDuration = "0:00", .isFeedback = false,
        .files = std::vector<FileDataModel>{FileDataModel{
            .url = "https://files.example.invalid/documents/" + s + ".pdf", .type = "application/pdf",
            .icon = "pdf", .documentName = s + ".pdf", .documentOriginalName = "statement.pdf",
            .isLocalFile = false, .fileLocalUri = "", .caption = ""}}};
}

std::string historyPageText() {
    boost::json::array rows;
    for (int i = 0; i < 100; ++i) rows.push_back(*json::encodeValue(fullMessage(i)));
    boost::json::object page{{"isSuccess", true}, {"message", "Success"}, {"id", 0},
                             {"pageNumber", 1},   {"pageSize", 100},     {"totalPages", 7},
                             {"totalRecords", 650}, {"result", std::move(rows)}};
    return json::serialize(page);
}

const std::string& pageText() {
    static const std::string text = historyPageText();
    return text;
}

void BM_BareParse(benchmark::State& state) {
    const std::string& text = pageText();
    for (auto _ : state) {
        boost::json::value v = boost::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParse);

// The same parse into an arena, the way the decoder parses: the strict floor.
void BM_BareParseArena(benchmark::State& state) {
    const std::string& text = pageText();
    for (auto _ : state) {
        boost::json::monotonic_resource arena;
        boost::json::value v = boost::json::parse(text, &arena);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParseArena);

void BM_DecodeHistoryPage(benchmark::State& state) {
    const std::string& text = pageText();
    for (auto _ : state) {
        auto page = json::decode<WebResponseConversationByUUID>(text);
        if (!page || page->result->size() != 100) state.SkipWithError("the page did not decode");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeHistoryPage);

// The queue of a customer who wrote 10,000 texts while the hub was away, as the flush reads it.
const std::vector<NewChatMessage>& queuedTexts() {
    static const std::vector<NewChatMessage> queue = [] {
        std::vector<NewChatMessage> texts;
        for (int i = 0; i < 10000; ++i) {
            const std::string s = std::to_string(i);
            texts.push_back(NewChatMessage{
                .tempChatId = "8C1E3B9A-1F2D-4E55-9A7B-0C3D2E1F" + s, .customerId = 4711, .name = "Jane Customer",
                .cnic = "", .contactNo = "", .emailaddress = "customer@example.invalid", .agentId = 0, .groupId = 78,
                .message = "Hello, I have a question about my tax return for last year, message number " + s,
                .source = "Mobile_IOS", .conversationUId = "5B7C1E3A-9D2F-4E11-8A6B-2C3D4E5F6A7B",
                .isResolved = false, .isWelcomeMessage = false, .connectionId = "conn-1", .isFromWidget = true,
                .notifyMessage = "", .channelid = "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850", .type = "text",
                .documentOrignalname = "", .documentName = "", .documentType = "", .mobileToken = "device-token",
                .timezone = "Europe/Berlin", .caption = "", .topicId = 3, .topicMessage = "Tax return",
                .timestamp = "2024-03-05T14:07:09", .voiceDuration = "", .callerAppType = 1});
        }
        return texts;
    }();
    return queue;
}

// What the flush did before: one "BulkNewChat" carrying the whole queue, encoded and written as one hub message.
void BM_FlushInOneCall(benchmark::State& state) {
    const auto& queue = queuedTexts();
    for (auto _ : state) {
        auto arguments = HubArgument::list(queue);
        if (!arguments) state.SkipWithError("the queue did not encode");
        auto written = HubProtocol::invocation("BulkNewChat", *arguments, std::nullopt);
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_FlushInOneCall);

// The flush now: the same queue in as many calls as keep each hub message within the budget, each written.
void BM_FlushWithinTheBudget(benchmark::State& state) {
    const auto& queue = queuedTexts();
    for (auto _ : state) {
        auto calls = BulkNewChatCalls::split(queue, BulkNewChatCalls::defaultBudget);
        if (calls.size() < 2) state.SkipWithError("the queue went in one call");
        for (const auto& call : calls) {
            auto written = HubProtocol::invocation("BulkNewChat", call.arguments, std::nullopt);
            benchmark::DoNotOptimize(written);
        }
    }
}
BENCHMARK(BM_FlushWithinTheBudget);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.times["BM_BareParse"];
    const double arena = reporter.times["BM_BareParseArena"];
    const double full = reporter.times["BM_DecodeHistoryPage"];
    bool met = true;
    if (bare > 0 && arena > 0 && full > 0) {
        std::printf("history page of 100 messages (%zu bytes): bare parse %.1f us (into an arena %.1f us), "
                    "full decode %.1f us\n",
                    pageText().size(), bare / 1000.0, arena / 1000.0, full / 1000.0);
        met = full / bare <= 2 && full / arena <= 2;
        std::printf("ratio full decode / bare parse: %.2f; against the arena parse: %.2f (goal <= 2.00) %s\n",
                    full / bare, full / arena, met ? "met" : "MISSED");
    }
    const double oneCall = reporter.cpuTimes["BM_FlushInOneCall"];
    const double withinBudget = reporter.cpuTimes["BM_FlushWithinTheBudget"];
    // A figure that could not be measured misses its goal.
    const bool flushMet = oneCall > 0 && withinBudget > 0 && withinBudget / oneCall <= 1.5;
    std::printf("flush of %zu queued texts: in calls within %zu bytes %.2f ms, in one call %.2f ms; "
                "ratio %.2f (goal <= 1.50) %s\n",
                queuedTexts().size(), BulkNewChatCalls::defaultBudget, withinBudget / 1e6, oneCall / 1e6,
                oneCall > 0 ? withinBudget / oneCall : 0.0, flushMet ? "met" : "MISSED");
    benchmark::Shutdown();
    return met && flushMet ? 0 : 1;
}
