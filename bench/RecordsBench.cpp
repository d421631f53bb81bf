// Decoding one history page of 100 fully populated messages, against parsing the same text with
// Boost.JSON alone (the floor). Goal: the full decode costs at most twice the bare parse, held against both
// floors (the arena parse is the stricter); the program exits non-zero when it is missed.

#include "platform/json/Json.h"
#include "platform/json/RecordCoder.h"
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
    benchmark::Shutdown();
    return met ? 0 : 1;
}
