// The chat screen's rows with their real cells, store, list and table (no network: the REST client answers
// nothing, the hub connection takes every call, remote pictures come from the image cache):
// - start-up on a stored conversation of 10,000 mixed messages (text on both sides, documents of several kinds,
//   local and remote pictures, voice, system rows) until the visible cells are built and their pictures set,
//   against the store's own read of those messages (goal <= 1.5x);
// - a reload of the visible cells of a conversation of 10,000 rows of one kind, against the same for 100 rows,
//   for every row kind (goal <= 1.2x each).
// The ratios of the medians of the repetitions are printed at the end, by the process's CPU time (the wall clock's
// ratio beside it): on a machine shared with other work the wall clock mostly measures the others. The
// repetitions of all benchmarks are interleaved, so a change of load does not fall on one size only. The goals
// are held to the CPU time's ratio; the program exits non-zero when one is missed.

#include "client/Cache.h"
#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"

#include "ChatScreenBenchSupport.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zorvane;
using namespace zorvane::bench;

namespace {

constexpr std::int64_t firstStoredId = 2'000'000;
constexpr int visibleRows = 15;

// A small opaque PNG, as base64: the content of a picture the customer sent that is still local.
const std::string& localPictureBase64() {
    static const std::string text = [] {
        auto image = Image::make(24, 16, Bytes(24 * 16 * 4, 0x7f));
        return Base64::encode(*image->pngData());
    }();
    return text;
}

std::string remotePictureURL(std::int64_t id) {
    return "https://files.example.invalid/pictures/" + std::to_string(id) + ".jpg";
}

// The message `id` as stored: its text and time, the side and the file given.
ConversationsByUUID message(std::int64_t id, bool own, std::string type, std::optional<FileDataModel> file = {}) {
    ConversationsByUUID row{.id = id, .customerId = 101, .agentId = 42, .tempChatId = tempIdOf(id),
                            .content = "Message " + std::to_string(id) + " about the delivery of order 4711",
                            .timestamp = "2024-03-05T07:08:09", .sender = own ? "Mina Okafor" : "Ada from Support",
                            .type = std::move(type), .customerName = "Mina Okafor",
                            .conversationUid = conversationUid, .isFromWidget = own, .isSeen = id % 3 != 0,
                            .isReceived = true};
    if (file) row.files = std::vector<FileDataModel>{std::move(*file)};
    return row;
}

FileDataModel remoteFile(std::int64_t id, std::string type, const std::string& extension) {
    return {.url = "https://files.example.invalid/" + std::to_string(id) + "." + extension, .type = std::move(type),
            .documentName = "file " + std::to_string(id) + "." + extension, .isLocalFile = false};
}

struct Kind {
    const char* name;
    ConversationsByUUID (*make)(std::int64_t id);
};

// Every row kind of the table, each side and each way a picture comes.
const std::array<Kind, 13> kinds{{
    {"own text", [](std::int64_t id) { return message(id, true, "text"); }},
    {"agent text", [](std::int64_t id) { return message(id, false, "text"); }},
    {"own document (pdf)", [](std::int64_t id) { return message(id, true, "file", remoteFile(id, "pdf", "pdf")); }},
    {"agent document (xlsx)",
     [](std::int64_t id) {
         return message(id, false, "file",
                        remoteFile(id, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"));
     }},
    {"agent document (zip)",
     [](std::int64_t id) { return message(id, false, "file", remoteFile(id, "application/zip", "zip")); }},
    {"own picture, local",
     [](std::int64_t id) {
         return message(id, true, "file",
                        FileDataModel{.url = localPictureBase64(), .type = "image/png",
                                      .documentName = "photo.png", .isLocalFile = true});
     }},
    {"own picture, remote",
     [](std::int64_t id) {
         return message(id, true, "file", FileDataModel{.url = remotePictureURL(id), .type = "image/jpeg",
                                                        .documentName = "photo.jpg", .isLocalFile = false});
     }},
    {"agent picture",
     [](std::int64_t id) {
         return message(id, false, "file", FileDataModel{.url = remotePictureURL(id), .type = "jpg",
                                                         .documentName = "photo.jpg", .isLocalFile = false});
     }},
    {"own voice", [](std::int64_t id) { return message(id, true, "file", remoteFile(id, "audio/mp4", "m4a")); }},
    {"agent voice", [](std::int64_t id) { return message(id, false, "file", remoteFile(id, "audio/mpeg", "mp3")); }},
    {"system", [](std::int64_t id) { return message(id, false, "system"); }},
    {"system with rating and feedback",
     [](std::int64_t id) {
         auto row = message(id, false, "system");
         row.rating = 4;
         row.feedback = "Quick and friendly";
         row.isFeedback = true;
         return row;
     }},
    {"fallback (file without files)", [](std::int64_t id) { return message(id, false, "file"); }},
}};

// The mixed conversation: the kinds in turn.
ConversationsByUUID mixedRow(std::int64_t id) { return kinds[static_cast<std::size_t>(id) % kinds.size()].make(id); }

// Remote pictures are in the image cache, as after their first showing; nothing goes to the network.
void cacheRemotePictures(std::int64_t fromId, std::int64_t count) {
    static const auto picture = Image::make(24, 16, Bytes(24 * 16 * 4, 0x40));
    for (std::int64_t id = fromId; id < fromId + count; ++id) Cache::shared().setObject(picture, remotePictureURL(id));
}

bool showsAScreenful(ChatViewController& screen) {
    auto table = screen.chatTableView.lock();
    return table && table->visibleCells().size() == visibleRows;
}

StoredConversation& storedMixed(std::int64_t messages) {
    static std::map<std::int64_t, std::unique_ptr<StoredConversation>> conversations;
    auto& slot = conversations[messages];
    if (!slot) slot = std::make_unique<StoredConversation>(messages, firstStoredId, mixedRow);
    slot->select();
    return *slot;
}

void BM_PresentMixed(benchmark::State& state) {
    auto& conversation = storedMixed(state.range(0));
    cacheRemotePictures(firstStoredId, conversation.size);
    ScopedManualMainLoop loop;
    for (auto _ : state) {
        auto screen = openScreen(conversation, loop);
        if (screen) loop.runUntilIdle(); // the pictures' blocks
        state.PauseTiming();
        if (!screen || screen->conversationArrayList.size() != static_cast<std::size_t>(conversation.size) ||
            !showsAScreenful(*screen))
            state.SkipWithError("the screen did not show the stored conversation");
        if (screen) screen->close();
        screen.reset();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PresentMixed)
    ->Arg(10'000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_StoreReadMixed(benchmark::State& state) {
    readWholeConversation(state, storedMixed(state.range(0)));
}
BENCHMARK(BM_StoreReadMixed)
    ->Arg(10'000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: the kind's index, the number of rows. The screen starts on an empty store; the list is then
// given the rows, and each iteration reloads the table and runs the blocks the cells queued.
void BM_ReloadKind(benchmark::State& state) {
    const auto& kind = kinds[static_cast<std::size_t>(state.range(0))];
    const auto count = state.range(1);
    auto& empty = storedMixed(0);
    ScopedManualMainLoop loop;
    auto screen = openScreen(empty, loop);
    auto table = screen ? screen->chatTableView.lock() : nullptr;
    if (!table) return state.SkipWithError("no screen");
    std::vector<ConversationsByUUID> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::int64_t n = 0; n < count; ++n) rows.push_back(kind.make(firstStoredId + n));
    cacheRemotePictures(firstStoredId, visibleRows);
    screen->conversationArrayList.assign(std::move(rows));
    table->reloadData();
    loop.runUntilIdle();
    if (!showsAScreenful(*screen)) return state.SkipWithError("the table did not show a screenful");
    for (auto _ : state) {
        table->reloadData();
        loop.runUntilIdle();
    }
    state.SetLabel(kind.name);
    screen->close();
    loop.runUntilIdle();
}

void reloadArguments(benchmark::internal::Benchmark* b) {
    for (std::int64_t kind = 0; kind < static_cast<std::int64_t>(kinds.size()); ++kind)
        for (std::int64_t count : {100, 10'000}) b->Args({kind, count});
}
BENCHMARK(BM_ReloadKind)
    ->Apply(reloadArguments)
    ->Repetitions(15)
    ->MinTime(0.2)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The median of the benchmark whose name begins with `prefix` ("BM_ReloadKind/2/100/"): its name goes on with
// the options it was run with.
double medianOf(const std::map<std::string, double>& times, const std::string& prefix) {
    for (auto found = times.lower_bound(prefix); found != times.end() && found->first.starts_with(prefix); ++found)
        if (found->first.ends_with("_median")) return found->second;
    return 0;
}

// The ratio of two medians, by CPU time and by the wall clock; nothing when one is missing (filtered out).
// Whether the CPU time's ratio met the goal (true when nothing was printed).
bool printRatio(const RatioReporter& times, const std::string& large, const std::string& small, double goal,
                const std::string& what, const char* unit) {
    const double cpuLarge = medianOf(times.cpuTimes, large), cpuSmall = medianOf(times.cpuTimes, small);
    const double realLarge = medianOf(times.times, large), realSmall = medianOf(times.times, small);
    if (!(cpuLarge > 0 && cpuSmall > 0 && realLarge > 0 && realSmall > 0)) return true;
    const bool met = cpuLarge / cpuSmall <= goal;
    std::printf("%s: %.1f %s against %.1f %s: %.2fx (goal <= %.2f; wall clock %.2fx) %s\n", what.c_str(),
                cpuLarge, unit, cpuSmall, unit, cpuLarge / cpuSmall, goal, realLarge / realSmall,
                met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv) {
    // Interleaved repetitions unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    RatioReporter times;
    runQuietly(count, arguments.data(), times);
    bool goalsMet = printRatio(
        times, "BM_PresentMixed/10000/", "BM_StoreReadMixed/10000/", 1.5,
        "presenting 10,000 stored mixed messages until the visible cells are built, against the store's read",
        "ms");
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        const std::string name = "BM_ReloadKind/" + std::to_string(kind) + "/";
        goalsMet = printRatio(times, name + "10000/", name + "100/", 1.2,
                              std::string("reload of the visible cells, ") + kinds[kind].name +
                                  ", 10,000 rows against 100",
                              "us") &&
                   goalsMet;
    }
    benchmark::Shutdown();
    return goalsMet ? 0 : 1;
}
