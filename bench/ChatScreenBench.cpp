// The chat screen with its real store, list and table (no network: the REST client answers nothing and the
// hub connection takes every call), in conversations of 100 and of 10,000 messages:
// - one received message: stored, merged into the list, the table updated, its receipt sent and stored;
// - a history page of 15 older rows: stored in one transaction, merged below the list, the table updated,
//   receipts sent for the agent's unseen rows;
// - start-up on a stored conversation of 10,000 messages until the list is ready and the table reloaded,
//   against the store's own read of the same conversation.
// Each should cost about the same whatever the conversation's length; the ratios of the medians of three
// repetitions are printed at the end. Start-up and the read go first, on the conversation as stored.

#include "chat/ChatViewController.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/sqlite/Database.h"
#include "platform/ui/TableView.h"
#include "records/RecieveMessage.h"
#include "store/DatabaseChat.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using namespace zorvane;

namespace {

constexpr const char* conversationUid = "6f1c2b7a-3e4d-4c59-8a0b-1d2e3f4a5b6c";
// Server ids of the stored conversation start here; a history page takes the ids below it.
constexpr std::int64_t firstStoredId = 1'000'000;
constexpr int pageSize = 15;

// A REST client that never answers (start-up stays off the network), but for a history page when it has one.
class SilentApiClient final : public ApiClient {
  public:
    void getAccessTokenByChannelId(const std::string&, Success<WebResponnse>, Failure) override {}
    void getCustomerConversationsByEmail(std::int64_t, std::int64_t, const std::string&, std::int64_t,
                                         const std::string&, Success<WebResponseConversationByUUID> onSuccess,
                                         Failure) override {
        if (page) onSuccess(*page);
    }
    void getTopicByEmail(const std::string&, Success<WebResponseForTopics>, Failure) override {}
    void getOrganizationApi(Success<WebResponseForOrganization>, Failure) override {}
    void getIsValidateBusinessHourApi(const std::string&, std::int64_t, Success<WebResponseBusinessHours>,
                                      Failure) override {}

    std::optional<WebResponseConversationByUUID> page;
};

// An open hub connection that takes every call and never answers.
class OpenHubConnection final : public HubConnectionInterface {
  public:
    void start() override {}
    void stop() override {}
    HubConnectionState state() const override { return HubConnectionState::connected; }
    const std::optional<std::string>& connectionId() const override { return id_; }
    std::weak_ptr<HubConnectionDelegate> delegate() const override { return {}; }
    Result<void> sendArguments(const std::string&, boost::json::array arguments) override {
        benchmark::DoNotOptimize(arguments.size());
        return Result<void>::success();
    }
    void invokeArguments(const std::string&, boost::json::array, InvocationCompletion) override {}
    HubListenerHandle addListener(const std::string&, Listener) override { return {}; }

  protected:
    void failInvocationSoon(InvocationCompletion, Error) override {}

  private:
    std::optional<std::string> id_ = std::string("bench-connection");
};

std::string tempIdOf(std::int64_t id) {
    char text[40];
    std::snprintf(text, sizeof text, "%08llX-7A1B-4C2D-8E3F-0A1B2C3D4E5F", static_cast<unsigned long long>(id));
    return text;
}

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

// A documents directory with a store of `messages` messages of one conversation, and the settings of its
// customer. One per size, kept for the whole run.
struct StoredConversation {
    explicit StoredConversation(std::int64_t messages) : size(messages) {
        // On a memory file system where there is one: the store's commits then cost what the engine does,
        // not what the disk does, and the sizes compare without the disk's noise.
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "zorvane-screen-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        select();
        store->CreateChatDatabase();
        store->runInTransaction([&] {
            for (std::int64_t n = 0; n < messages; ++n) store->saveChatIntoData(true, 1, rowOf(firstStoredId + n));
        });
    }
    ~StoredConversation() {
        FileManager::defaultManager().setDocumentsRoot(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Makes this the documents directory and the customer's settings.
    void select() {
        FileManager::defaultManager().setDocumentsRoot(dir);
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId("7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850");
        settings.saveConversationUuID(std::string(conversationUid));
        settings.saveCustomerId(101);
        settings.saveCustomerEmail("mina@example.test");
        settings.saveCustomerName("Mina Okafor");
    }
    // Removes stored messages by server id (cid) range, with their attachments: the rows an iteration added.
    void forget(std::int64_t fromId, std::int64_t toId) {
        if (!database) {
            database = std::make_unique<Database>(store->databasePath);
            database->open();
        }
        database->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONS WHERE cid BETWEEN ? AND ?",
                                {Value(fromId), Value(toId)});
        database->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONFILES WHERE fid BETWEEN ? AND ?",
                                {Value(fromId), Value(toId)});
    }

    std::int64_t size;
    std::filesystem::path dir;
    std::shared_ptr<DatabaseChat> store = std::make_shared<DatabaseChat>();
    std::unique_ptr<Database> database;
};

StoredConversation& stored(std::int64_t messages) {
    static std::map<std::int64_t, std::unique_ptr<StoredConversation>> conversations;
    auto& slot = conversations[messages];
    if (!slot) slot = std::make_unique<StoredConversation>(messages);
    slot->select();
    return *slot;
}

// The loop is the shared one, the scoped manual loop of the benchmark.
ChatServices servicesFor(StoredConversation& conversation) {
    return ChatServices({.apiClient = std::make_shared<SilentApiClient>(), .store = conversation.store});
}

// The screen started on the stored conversation, its table showing a screenful, its connection open.
std::shared_ptr<ChatViewController> openScreen(StoredConversation& conversation, ScopedManualMainLoop& loop) {
    auto screen = ChatViewController::instantiate(servicesFor(conversation));
    if (!screen) return nullptr;
    (void)screen->view();
    loop.runUntilIdle();
    screen->chatHubConnection = std::make_shared<OpenHubConnection>();
    if (auto table = screen->chatTableView.lock()) table->setVisibleRange(0, 15);
    return screen;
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
    auto& conversation = stored(state.range(0));
    for (auto _ : state) {
        auto rows = conversation.store->getAllConversation(conversationUid);
        if (rows.size() != static_cast<std::size_t>(conversation.size)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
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
    const std::pair<const char*, const char*> scaling[] = {
        {"BM_ReceiveMessage", "one received message (stored, merged, table updated)"},
        {"BM_MergeHistoryPage", "a history page of 15 rows (store, list, receipts)"},
    };
    for (const auto& [name, what] : scaling) {
        const double small = t[std::string(name) + "/100/repeats:3_median"];
        const double large = t[std::string(name) + "/10000/repeats:3_median"];
        if (small > 0 && large > 0)
            std::printf("%s: %.0f us at 100 rows, %.0f us at 10,000 rows: %.2fx (goal <= 1.50)\n", what, small,
                        large, large / small);
    }
    const double startUp = t["BM_StartUp/10000/repeats:3_median"];
    const double read = t["BM_StoreRead/10000/repeats:3_median"];
    if (startUp > 0 && read > 0)
        std::printf("start-up on 10,000 stored messages: %.1f ms, the store's read %.1f ms: %.2fx (goal <= 1.30)\n",
                    startUp, read, startUp / read);
    benchmark::Shutdown();
    return 0;
}
