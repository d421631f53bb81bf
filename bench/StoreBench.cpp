// The local chat store against plain SQLite floors:
// - opening a conversation of 10,000 messages (2,000 of them files with two attachments each) against
//   reading the same rows and attachment rows with one prepared statement each on one connection;
// - storing a 15-message history page into stores of 10,000 and 100,000 messages against 15 bound
//   inserts in one transaction;
// - the peak heap use of the 10,000-message open beside the size of the rows it reads.

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sqlite/Database.h"
#include "store/DatabaseChat.h"
#include "store/QueriesChat.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>

using namespace zorvane;

// Heap accounting for the peak-memory figure: every allocation of the process goes through here.
namespace {
std::atomic<std::size_t> heapNow{0};
std::atomic<std::size_t> heapPeak{0};
constexpr std::size_t header = alignof(std::max_align_t);
} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size + header);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = heapNow.fetch_add(size) + size;
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + header;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    // The header's address is computed as a number: inlined into a container's node release, g++ 12 takes
    // a step back from the node's pointer for a read outside the node (-Warray-bounds).
    void* block = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) - header);
    heapNow.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

std::string uuid(std::int64_t n, char tag) {
    char text[40];
    std::snprintf(text, sizeof text, "%c%07lld-1F2D-4E55-9A7B-0C3D2E1F4A5B", tag, static_cast<long long>(n));
    return text;
}

ConversationsByUUID storedMessage(std::int64_t n, const std::string& conversation) {
    const bool file = n % 5 == 0;
    ConversationsByUUID m{
        .id = n, .customerId = 4711, .customerConnectionId = uuid(n, 'C'), .customerEmail = "customer@example.invalid",
        .toUserId = 12, .agentId = 34, .status = 1, .tempChatId = uuid(n, 'T'), .fromUserId = 56, .groupId = 78,
        .conversationId = 9001, .content = "Hello, I have a question about my tax return, message " + std::to_string(n),
        .timestamp = "2024-03-05T14:07:09", .sender = "Agent Smith", .receiver = "Customer",
        .type = file ? "file" : "text", .source = "Mobile_IOS", .groupName = "Support", .forwardedTo = 0,
        .tiggerevent = 0, .customerName = "Jane Customer", .conversationUid = conversation, .isAgentReplied = true,
        .isResolved = false, .isFromWidget = n % 2 == 0, .isPrivate = false, .childConversationCount = 0,
        .conversationType = file ? "multimedia" : "text", .pageId = "", .pageName = "", .base64Image = "",
        .fileLocalUri = "", .isRecordUpdated = false, .isNewMessageReceive = true, .isDownloading = false,
        .isSeen = true, .isUpdateStatus = true, .isShowLocalFiles = false, .isNotNewChat = false,
        .isWelcomeMessage = false, .caption = "", .isFailed = false, .isReceived = true, .rating = 0, .feedback = "",
        .voiceDuration = "0:00", .isFeedback = false};
    // Distinct, increasing times so the conversation has a real order.
    const std::int64_t seconds = n % 60, minutes = (n / 60) % 60, hours = (n / 3600) % 24, day = 1 + (n / 86400) % 28;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-03-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(day),
                  static_cast<long long>(hours), static_cast<long long>(minutes), static_cast<long long>(seconds));
    m.timestamp = stamp;
    if (file) {
        m.files = std::vector<FileDataModel>{
            FileDataModel{.url = "https://files.example.invalid/" + std::to_string(n) + "-a.pdf", .type = "application/pdf",
                          .icon = "pdf", .documentName = std::to_string(n) + "-a.pdf", .isLocalFile = false},
            FileDataModel{.url = "https://files.example.invalid/" + std::to_string(n) + "-b.png", .type = "image/png",
                          .icon = "image", .documentName = std::to_string(n) + "-b.png", .isLocalFile = false}};
    }
    return m;
}

// A store in its own documents directory, filled with `messages` messages of one conversation.
struct Fixture {
    explicit Fixture(std::int64_t messages) {
        char pattern[] = "/tmp/zorvane-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        FileManager::defaultManager().setDocumentsRoot(dir);
        store.CreateChatDatabase();
        store.runInTransaction([&] {
            for (std::int64_t n = 1; n <= messages; ++n) store.saveChatIntoData(true, 1, storedMessage(n, "CONV"));
        });
        next = messages + 1;
    }
    ~Fixture() {
        FileManager::defaultManager().setDocumentsRoot(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
    DatabaseChat store;
    std::int64_t next = 0;
};

Fixture& fixture(std::int64_t messages) {
    static std::map<std::int64_t, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[messages];
    if (!slot) slot = std::make_unique<Fixture>(messages);
    return *slot;
}

void BM_OpenConversation(benchmark::State& state) {
    Fixture& f = fixture(10000);
    for (auto _ : state) {
        auto rows = f.store.getAllConversation("CONV");
        if (rows.size() != 10000) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_OpenConversation)->Unit(benchmark::kMillisecond);

// The floor: the same rows and attachment rows, one prepared statement each, one open connection,
// every column read once. Returns the bytes of the column values read.
std::size_t readFloor(Database& db) {
    std::size_t bytes = 0;
    auto read = [&](Result<ResultSet> rows) {
        while (rows->next()) {
            for (int c = 0; c < rows->columnCount(); ++c) {
                if (auto text = rows->string(c)) bytes += text->size();
            }
        }
    };
    read(db.executeQuery(QueriesChat::string().GetAllConversation, {Value("CONV")}));
    read(db.executeQuery("SELECT * FROM CUSTOMERCONVERSATIONFILES"));
    return bytes;
}

void BM_OpenConversationFloor(benchmark::State& state) {
    Fixture& f = fixture(10000);
    Database db(f.store.databasePath);
    db.open();
    for (auto _ : state) benchmark::DoNotOptimize(readFloor(db));
}
BENCHMARK(BM_OpenConversationFloor)->Unit(benchmark::kMillisecond);

void savePage(benchmark::State& state, std::int64_t size) {
    Fixture& f = fixture(size);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ConversationsByUUID> page;
        for (int i = 0; i < 15; ++i) page.push_back(storedMessage(f.next++, "PAGE"));
        state.ResumeTiming();
        f.store.runInTransaction([&] {
            for (const auto& m : page) f.store.saveChatIntoData(true, 1, m);
        });
    }
}
void BM_SavePage10k(benchmark::State& state) { savePage(state, 10000); }
void BM_SavePage100k(benchmark::State& state) { savePage(state, 100000); }
BENCHMARK(BM_SavePage10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SavePage100k)->Unit(benchmark::kMicrosecond);

void BM_SavePageFloor(benchmark::State& state) {
    Fixture& f = fixture(10000);
    Database db(f.store.databasePath);
    db.open();
    std::vector<Value> values(48, Value(std::int64_t{1}));
    for (auto _ : state) {
        db.beginTransaction();
        for (int i = 0; i < 15; ++i) {
            values[0] = Value(f.next++);
            db.executeUpdate(QueriesChat::string().SaveChatData, values);
        }
        db.commit();
    }
}
BENCHMARK(BM_SavePageFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    auto t = runQuietly(argc, argv);
    bool goalsMet = true;
    const auto verdict = [&](bool met) {
        goalsMet = goalsMet && met;
        return met ? "met" : "MISSED";
    };
    if (t["BM_OpenConversationFloor"] > 0 && t["BM_SavePageFloor"] > 0 && t["BM_SavePage10k"] > 0) {
        const double open = t["BM_OpenConversation"] / t["BM_OpenConversationFloor"];
        std::printf("open 10,000 messages: %.2fx the floor (goal <= 2.00) %s\n", open, verdict(open <= 2));
        const double into10k = t["BM_SavePage10k"] / t["BM_SavePageFloor"];
        const double into100k = t["BM_SavePage100k"] / t["BM_SavePageFloor"];
        const double growth = t["BM_SavePage100k"] / t["BM_SavePage10k"];
        std::printf("store a 15-message page: %.2fx the floor into 10,000, %.2fx into 100,000 (goal < 3.00) %s; "
                    "100,000 / 10,000: %.2f (goal <= 1.50) %s\n",
                    into10k, into100k, verdict(into10k < 3 && into100k < 3), growth, verdict(growth <= 1.5));
    }

    // Peak heap of one open of the 10,000-message conversation, beside the bytes of the rows it reads.
    Fixture& f = fixture(10000);
    Database db(f.store.databasePath);
    db.open();
    const std::size_t rowBytes = readFloor(db);
    db.close();
    {
        auto warm = f.store.getAllConversation("CONV");
    }
    const std::size_t before = heapNow.load();
    heapPeak.store(before);
    std::size_t peak = 0;
    {
        auto rows = f.store.getAllConversation("CONV");
        peak = heapPeak.load() - before;
    }
    const double heapRatio = static_cast<double>(peak) / static_cast<double>(rowBytes);
    std::printf("open 10,000 messages: peak heap %.1f MB, rows read %.1f MB: %.2fx (goal <= 2.00) %s; a message "
                "record is %zu bytes of fields before any text of its own\n",
                peak / 1e6, rowBytes / 1e6, heapRatio, verdict(heapRatio <= 2), sizeof(ConversationsByUUID));
    benchmark::Shutdown();
    return goalsMet ? 0 : 1;
}
