// The chat screen taking the long replies of the server, with its real store, list and table (no network),
// and the settings kept in a file on disk as a host keeps them (each write of them rewrites that file):
// - a sync reply ("SyncMessagesListener") of new messages, newer than everything shown;
// - a bulk reply ("BulkNewChatListener") settling as many provisional rows waiting in the queue;
// - a history page of older rows, every third the agent's and unseen, its receipts sent;
// each of 400 and of 4,000 items, against the store's own transaction writing the same rows (new rows for
// the sync reply and the page, the provisional rows' updates for the bulk reply), and a history page of
// 100,000 rows. Each reply again in a conversation whose messages all share one second (a bulk import, a
// bot, a server that stamps by the second). A reply of 4,000 should cost at most 12x one of 400, and at most
// 3x the store's transaction; a row of the 100,000-row page at most 1.5x a row of the 4,000-row one. The
// ratios of the medians of three repetitions are printed at the end.
// Then a catch-up of 2,000 and of 20,000 new messages, once with none of them held and once after an earlier
// catch-up of the same messages was shown but could not be stored (every id held as unstored): the held one
// should cost at most 1.5x the other, and its 20,000 at most 12x its 2,000. Every goal is checked: the program
// ends with 1 when one is missed.

#include "ChatScreenBenchSupport.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/runloop/MainLoop.h"
#include "store/StoreConnection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace zorvane;
using namespace zorvane::bench;

namespace {

// The stored conversation: 100 messages with server ids from here; a sync or bulk reply takes the ids
// above them, a history page the ids below.
constexpr std::int64_t storedMessages = 100;
constexpr std::int64_t firstStoredId = 1'000'000;
constexpr std::int64_t firstNewId = firstStoredId + storedMessages;

// How the messages' times fall: one second apart, so that ids and times agree, or all in one second, so that
// only the ids order them.
enum class Times { apart, oneSecond };

// Message n's time.
std::string timestampOf(std::int64_t id, Times times) {
    if (times == Times::oneSecond) return "2024-03-05T07:08:09";
    const std::int64_t second = id - firstStoredId + 200'000;
    char text[64];
    std::snprintf(text, sizeof text, "2024-03-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(5 + second / 86'400),
                  static_cast<long long>(second / 3600 % 24), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    return text;
}

// A message as the server sends it: the customer's own every other one, the agent's seen unless asked.
ConversationsByUUID rowOf(std::int64_t id, Times times, bool agentUnseen = false) {
    const bool fromWidget = !agentUnseen && id % 2 == 0;
    return ConversationsByUUID{.id = id, .customerId = 101, .agentId = 42, .tempChatId = tempIdOf(id),
                               .content = "Message " + std::to_string(id) + " about the delivery of order 4711",
                               .timestamp = timestampOf(id, times),
                               .sender = fromWidget ? "Mina Okafor" : "Ada from Support",
                               .type = "text", .source = "widget", .customerName = "Mina Okafor",
                               .conversationUid = conversationUid, .isFromWidget = fromWidget,
                               .isSeen = !agentUnseen, .isReceived = true};
}

StoredConversation& stored(Times times = Times::apart) {
    static std::map<Times, std::unique_ptr<StoredConversation>> conversations;
    auto& slot = conversations[times];
    if (!slot) {
        slot = std::make_unique<StoredConversation>(storedMessages, firstStoredId,
                                                    [times](std::int64_t id) { return rowOf(id, times); });
    }
    slot->select();
    return *slot;
}

std::vector<ConversationsByUUID> newRows(std::int64_t count, Times times = Times::apart) {
    std::vector<ConversationsByUUID> rows;
    for (std::int64_t n = 0; n < count; ++n) rows.push_back(rowOf(firstNewId + n, times));
    return rows;
}

// The provisional copies of `rows`, as the screen stored and queued them when they were written.
void writeProvisional(ChatViewController& screen, StoredConversation& conversation,
                      const std::vector<ConversationsByUUID>& rows) {
    conversation.store->runInTransaction([&] {
        for (const auto& row : rows) {
            auto provisional = row;
            provisional.id = 0;
            provisional.isReceived = false;
            conversation.store->saveChatIntoData(false, 1, provisional);
            conversation.store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = row.tempChatId,
                                                                      .customerId = 101,
                                                                      .message = row.content,
                                                                      .conversationUId = conversationUid,
                                                                      .type = "text"});
            screen.conversationArrayList.insertAtTop(std::move(provisional));
        }
    });
}

void forgetProvisional(StoredConversation& conversation, const std::vector<ConversationsByUUID>& rows) {
    conversation.database->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONS WHERE cid = 0", {});
    conversation.database->executeUpdate("DELETE FROM UNSENDNEWCHATMESSAGE", {});
    conversation.forget(rows.front().id, rows.back().id);
}

// Runs `reply` on a screen freshly opened over the stored conversation (a screen acknowledges each agent
// message once in its life), `prepare` and `undo` around it untimed.
template <class Prepare, class Reply, class Undo>
void onScreen(benchmark::State& state, Times times, Prepare prepare, Reply reply, Undo undo) {
    auto& conversation = stored(times);
    ScopedManualMainLoop loop;
    conversation.forget(0, 0); // opens the benchmark's own connection to the file
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = openScreen(conversation, loop);
        if (!screen) return state.SkipWithError("no screen");
        prepare(*screen, conversation);
        state.ResumeTiming();
        reply(*screen);
        loop.runUntilIdle();
        state.PauseTiming();
        if (!undo(*screen, conversation)) state.SkipWithError("the reply was not taken whole");
        screen->close();
        screen.reset();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
}

void syncReply(benchmark::State& state, Times times) {
    const auto items = newRows(state.range(0), times);
    const QueueConversationModel reply{.listConversationVM = items};
    onScreen(
        state, times, [](ChatViewController&, StoredConversation&) {},
        [&](ChatViewController& screen) { screen.syncMessagesListener(reply); },
        [&](ChatViewController& screen, StoredConversation& conversation) {
            const bool whole = screen.conversationArrayList.size() == items.size() + storedMessages;
            conversation.forget(items.front().id, items.back().id);
            return whole;
        });
}

void bulkReply(benchmark::State& state, Times times) {
    const auto items = newRows(state.range(0), times);
    const BulkConversationModel reply{.conversationVMList = items};
    onScreen(
        state, times, [&](ChatViewController& screen, StoredConversation& conversation) {
            writeProvisional(screen, conversation, items);
        },
        [&](ChatViewController& screen) { screen.bulkNewChatListener(reply); },
        [&](ChatViewController& screen, StoredConversation& conversation) {
            const bool whole = screen.conversationArrayList[0].id == items.back().id &&
                               conversation.store->getAllUnSendNewChats().empty();
            forgetProvisional(conversation, items);
            return whole;
        });
}

// A page of older rows, newest first; every third the agent's and not seen yet.
WebResponseConversationByUUID olderPage(std::int64_t count, Times times) {
    WebResponseConversationByUUID page{.isSuccess = true, .pageNumber = 2, .totalPages = 3,
                                       .result = std::vector<ConversationsByUUID>{}};
    for (std::int64_t n = 0; n < count; ++n) page.result->push_back(rowOf(firstStoredId - 1 - n, times, n % 3 == 0));
    return page;
}

void historyPage(benchmark::State& state, Times times) {
    const auto page = olderPage(state.range(0), times);
    const std::int64_t oldest = page.result->back().id;
    // The page is handed to the client untimed: the reply as it arrives, not its copy, is the screen's work.
    const auto api = [](ChatViewController& screen) -> SilentApiClient& {
        return static_cast<SilentApiClient&>(screen.services().apiClient());
    };
    onScreen(
        state, times, [&](ChatViewController& screen, StoredConversation&) { api(screen).page = page; },
        [&](ChatViewController& screen) {
            screen.getCustomerConversationByUUID(2, state.range(0), conversationUid, 101, "mina@example.test");
        },
        [&](ChatViewController& screen, StoredConversation& conversation) {
            api(screen).page.reset();
            const auto& last = screen.conversationArrayList[screen.conversationArrayList.size() - 1];
            const bool whole = screen.conversationArrayList.size() == page.result->size() + storedMessages &&
                               last.id == oldest && last.isSeen == true;
            conversation.forget(oldest, firstStoredId - 1);
            return whole;
        });
}

void BM_SyncReply(benchmark::State& state) { syncReply(state, Times::apart); }
void BM_BulkReply(benchmark::State& state) { bulkReply(state, Times::apart); }
void BM_HistoryPage(benchmark::State& state) { historyPage(state, Times::apart); }
void BM_SyncReplyOneSecond(benchmark::State& state) { syncReply(state, Times::oneSecond); }
void BM_BulkReplyOneSecond(benchmark::State& state) { bulkReply(state, Times::oneSecond); }
void BM_HistoryPageOneSecond(benchmark::State& state) { historyPage(state, Times::oneSecond); }

// The store's own transaction writing new rows: the goal the sync reply and the page are held to.
void BM_StoreNewRows(benchmark::State& state) {
    auto& conversation = stored();
    const auto rows = newRows(state.range(0));
    for (auto _ : state) {
        conversation.store->runInTransaction([&] {
            for (const auto& row : rows) conversation.store->saveChatIntoData(true, 1, row);
        });
        state.PauseTiming();
        conversation.forget(rows.front().id, rows.back().id);
        state.ResumeTiming();
    }
}

// The store's own transaction turning provisional rows into the server's: the bulk reply's goal.
void BM_StoreProvisionalRows(benchmark::State& state) {
    auto& conversation = stored();
    ScopedManualMainLoop loop;
    auto screen = openScreen(conversation, loop);
    if (!screen) return state.SkipWithError("no screen");
    conversation.forget(0, 0);
    const auto rows = newRows(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        writeProvisional(*screen, conversation, rows);
        state.ResumeTiming();
        conversation.store->runInTransaction([&] {
            for (const auto& row : rows) conversation.store->saveChatIntoData(false, 1, row);
        });
        state.PauseTiming();
        forgetProvisional(conversation, rows);
        screen->conversationArrayList.assign(conversation.store->getAllConversation(conversationUid));
        state.ResumeTiming();
    }
    screen->close();
}

#define REPLY_BENCHMARK(name)                                                                                      \
    BENCHMARK(name)->Arg(400)->Arg(4'000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
REPLY_BENCHMARK(BM_SyncReply);
REPLY_BENCHMARK(BM_BulkReply);
REPLY_BENCHMARK(BM_HistoryPage)->Arg(100'000);
REPLY_BENCHMARK(BM_SyncReplyOneSecond);
REPLY_BENCHMARK(BM_BulkReplyOneSecond);
REPLY_BENCHMARK(BM_HistoryPageOneSecond);
REPLY_BENCHMARK(BM_StoreNewRows);
REPLY_BENCHMARK(BM_StoreProvisionalRows);

// While one lives, a reader on another connection keeps the store's commits from taking the file, as a full
// disk would: each fails at once and is rolled back.
class CommitsRefused {
  public:
    explicit CommitsRefused(StoredConversation& conversation) : reader_(conversation.store->databasePath) {
        if (!reader_.open() || !reader_.beginDeferredTransaction().ok()) return;
        auto rows = reader_.executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS");
        refused_ = rows.ok() && rows->next();
        if ((own_ = StoreConnection::acquire(conversation.store->databasePath)))
            own_->setBusyTimeout(std::chrono::milliseconds(0));
    }
    ~CommitsRefused() {
        if (own_) own_->setBusyTimeout(Database::defaultBusyTimeout);
        (void)reader_.rollback();
    }
    bool refused() const { return refused_ && own_; }

  private:
    Database reader_;
    Database* own_ = nullptr;
    bool refused_ = false;
};

std::int64_t storedBetween(StoredConversation& conversation, std::int64_t fromId, std::int64_t toId) {
    auto rows = conversation.database->executeQuery(
        "SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid BETWEEN ? AND ?", {Value(fromId), Value(toId)});
    return rows.ok() && rows->next() ? rows->int64(0).value_or(0) : -1;
}

// A catch-up of new messages that moves the sync point from below them to the newest, stored whole. `held`:
// an earlier catch-up of the same messages was shown but could not be stored (the disk full), so the
// session holds every one of their ids as unstored, and the screen shows them already.
void catchUp(benchmark::State& state, bool held) {
    const auto items = newRows(state.range(0));
    const QueueConversationModel reply{.listConversationVM = items};
    auto& settings = CustomUserDefaultChat::sheard();
    onScreen(
        state, Times::apart,
        [&](ChatViewController& screen, StoredConversation& conversation) {
            settings.setLastMessageId(firstNewId - 1);
            if (!held) return;
            const CommitsRefused full(conversation);
            if (!full.refused()) return state.SkipWithError("the commits were not refused");
            screen.syncMessagesListener(reply);
            MainLoop::shared().runUntilIdle();
            if (screen.conversationArrayList.size() != items.size() + storedMessages ||
                storedBetween(conversation, items.front().id, items.back().id) != 0)
                state.SkipWithError("the first catch-up was not shown unstored");
        },
        [&](ChatViewController& screen) { screen.syncMessagesListener(reply); },
        [&](ChatViewController& screen, StoredConversation& conversation) {
            const bool whole = screen.conversationArrayList.size() == items.size() + storedMessages &&
                               storedBetween(conversation, items.front().id, items.back().id) ==
                                   static_cast<std::int64_t>(items.size()) &&
                               settings.getLastMessageId() == items.back().id;
            conversation.forget(items.front().id, items.back().id);
            return whole;
        });
}

void BM_CatchUpNoneHeld(benchmark::State& state) { catchUp(state, false); }
void BM_CatchUpAllHeld(benchmark::State& state) { catchUp(state, true); }

#define CATCH_UP_BENCHMARK(name)                                                                                   \
    BENCHMARK(name)->Arg(2'000)->Arg(20'000)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
CATCH_UP_BENCHMARK(BM_CatchUpNoneHeld);
CATCH_UP_BENCHMARK(BM_CatchUpAllHeld);

} // namespace

// The host's settings folder: on the disk of the temporary folder, not in memory.
struct SettingsFolder {
    SettingsFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-replies-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~SettingsFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

int main(int argc, char** argv) {
    SettingsFolder settings;
    if (settings.path.empty()) {
        std::fprintf(stderr, "no settings folder in the temporary folder\n");
        return 1;
    }
    auto t = runQuietly(argc, argv, std::make_shared<FileDefaultsBackend>(settings.path));
    const auto median = [&](const std::string& name, int items) {
        return t[name + "/" + std::to_string(items) + "/repeats:3_median"];
    };
    bool met = true;
    const auto verdict = [&](bool within) {
        met = met && within;
        return within ? "met" : "MISSED";
    };
    struct Goal {
        const char* name;
        const char* what;
        const char* store;
    };
    const Goal goals[] = {
        {"BM_SyncReply", "a sync reply", "BM_StoreNewRows"},
        {"BM_BulkReply", "a bulk reply", "BM_StoreProvisionalRows"},
        {"BM_HistoryPage", "a history page", "BM_StoreNewRows"},
        {"BM_SyncReplyOneSecond", "a sync reply, every message of one second", "BM_StoreNewRows"},
        {"BM_BulkReplyOneSecond", "a bulk reply, every message of one second", "BM_StoreProvisionalRows"},
        {"BM_HistoryPageOneSecond", "a history page, every message of one second", "BM_StoreNewRows"},
    };
    for (const auto& goal : goals) {
        const double small = median(goal.name, 400);
        const double large = median(goal.name, 4'000);
        const double store = median(goal.store, 4'000);
        if (small > 0 && large > 0 && store > 0)
            std::printf("%s: %.1f ms of 400 items, %.1f ms of 4,000: %.2fx (goal <= 12) %s; the store's own "
                        "transaction %.1f ms: %.2fx (goal <= 3) %s\n",
                        goal.what, small, large, large / small, verdict(large <= 12 * small), store,
                        large / store, verdict(large <= 3 * store));
    }
    const double pageRow = median("BM_HistoryPage", 4'000) / 4'000;
    const double longPageRow = median("BM_HistoryPage", 100'000) / 100'000;
    if (pageRow > 0 && longPageRow > 0)
        std::printf("a history page of 100,000 rows: %.1f ms, %.1f us a row against %.1f us a row of 4,000: %.2fx "
                    "(goal <= 1.5) %s\n",
                    longPageRow * 100'000, longPageRow * 1000, pageRow * 1000, longPageRow / pageRow,
                    verdict(longPageRow <= 1.5 * pageRow));
    // A catch-up the session still holds as unstored costs about what one it holds nothing of does, and grows
    // with its length as a catch-up does: the held ids are looked up, never searched per row.
    const double none = median("BM_CatchUpNoneHeld", 2'000), largeNone = median("BM_CatchUpNoneHeld", 20'000);
    const double all = median("BM_CatchUpAllHeld", 2'000), largeAll = median("BM_CatchUpAllHeld", 20'000);
    for (const auto& [items, noneHeld, allHeld] : {std::tuple{"2,000", none, all}, {"20,000", largeNone, largeAll}}) {
        if (noneHeld <= 0 || allHeld <= 0) continue;
        std::printf("a catch-up of %s messages all held as unstored: %.1f ms, none held %.1f ms: %.2fx (goal <= 1.5) "
                    "%s\n",
                    items, allHeld, noneHeld, allHeld / noneHeld, verdict(allHeld <= 1.5 * noneHeld));
    }
    if (all > 0 && largeAll > 0) {
        std::printf("a catch-up all held as unstored: %.1f ms of 2,000 messages, %.1f ms of 20,000: %.2fx (goal <= 12) "
                    "%s\n",
                    all, largeAll, largeAll / all, verdict(largeAll <= 12 * all));
    }
    if (none > 0 && largeNone > 0)
        std::printf("a catch-up none held: %.1f ms of 2,000 messages, %.1f ms of 20,000: %.2fx\n", none, largeNone,
                    largeNone / none);
    std::printf("chat_replies_bench: goals %s\n", met ? "met" : "MISSED");
    benchmark::Shutdown();
    return met ? 0 : 1;
}
