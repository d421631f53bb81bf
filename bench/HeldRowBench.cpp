// How long the main loop waits while a large received row is held on a full disk: a document's row (2 MB of
// content) that the store could not write is held by the customer's session, and the customer reads (a read
// receipt's commit), writes (a text, refused by the disk and held too) and opens the chat again (the store's
// setup and the conversation read), one of them every 50 ms for eight seconds, while the store's retry tries
// the held row again on a worker, about once a second, and fails each time. The disk is a file size limit of
// one byte on the process, which refuses every write as a full disk does. A repeating 10 ms timer measures
// the loop against the idle loop of the same run (one idle second first); the goal is the loaded loop's worst
// single wait at most 20 ms in every round, with the retry's failed tries counted to show that they went on
// (a round where they stopped misses it). Then the disk has room and the round waits for the retry to write
// the row (reported, not a goal).
//
// Usage: held_row_bench [rounds]   (default 3)

#include "entry/CustomerSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/runloop/MainLoop.h"
#include "store/DatabaseChat.h"
#include "store/StoreConnection.h"

#include "LoopLateness.h"
#include "QuietConsole.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace zorvane;
using namespace zorvane::bench;

namespace {

constexpr std::size_t documentBytes = 2u * 1024 * 1024;
constexpr double loadSeconds = 8;
constexpr double stepSeconds = 0.05;
const std::string conversation = "BENCH";

ConversationsByUUID row(std::int64_t id, std::string content, bool fromWidget, std::string tempChatId = "") {
    return ConversationsByUUID{.id = id,
                               .customerId = 1,
                               .tempChatId = tempChatId.empty() ? std::nullopt : std::optional(tempChatId),
                               .content = std::move(content),
                               .timestamp = "2024-03-05T14:00:00",
                               .type = "text",
                               .conversationUid = conversation,
                               .isFromWidget = fromWidget};
}

// No file of the process grows while it lives: every write fails, as on a full disk.
class FullDisk {
  public:
    FullDisk() {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &previous_); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit previous_{};
};

// One round on a store of its own; whether the worst wait met the goal.
bool round(int number, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    FileManager::defaultManager().setDocumentsRoot(folder);
    MainLoop& loop = MainLoop::shared();
    DatabaseChat store;
    if (!store.tryCreateChatDatabase()) {
        std::fprintf(stderr, "round %d: the store could not be made\n", number);
        return false;
    }
    store.runInTransaction([&] {
        for (std::int64_t id = 1; id <= 50; ++id) store.saveChatIntoData(true, 1, row(id, "earlier " + std::to_string(id), id % 2 == 0));
    });

    // The store's retry transaction, as the store runs it, counted while the disk is full.
    static std::atomic<bool> full{false};
    static std::atomic<int> failedTries{0};
    failedTries = 0;
    StoreConnection::setRetryTransaction([](const std::string& path) {
        DatabaseChat retry;
        retry.databasePath = path;
        const bool committed = retry.runInTransaction([] {});
        if (!committed && full) ++failedTries;
        return committed;
    });

    std::vector<double> idle, loaded, healing;
    {
        LatenessProbe probe(loop, idle);
        loop.runUntil([] { return false; }, 1.0);
    }
    bool written = false;
    // The longest each kind of the customer's steps held the loop itself.
    double longest[3] = {0, 0, 0};
    {
        // Nothing is printed meanwhile: the limit would refuse the output too, when it goes to a file.
        std::fflush(stdout);
        FullDisk fullDisk;
        full = true;
        auto document = row(1000, std::string(documentBytes, 'd'), false);
        document.type = "file";
        if (store.trySaveChatIntoData(true, 1, document)) {
            std::fprintf(stderr, "round %d: the disk took the document\n", number);
            return false;
        }
        store.holdUnkeptRow(*CustomerSession::current(), document, true, 1);

        int step = 0;
        const std::function<void()> customer[] = {
            // A read receipt, as the screen commits one.
            [&] { store.runInTransaction([&] { store.updateSeenState(1 + step % 50, true); }); },
            // A text, refused by the disk and held.
            [&] {
                const auto id = "T" + std::to_string(number) + "-" + std::to_string(step);
                auto text = row(0, "typed on a full disk", true, id);
                if (!store.runInTransaction([&] { store.saveChatIntoData(false, 1, text); }))
                    store.holdUnkeptSend({.row = text});
            },
            // The chat opened again.
            [&] {
                (void)store.tryCreateChatDatabase();
                (void)store.getAllConversation(conversation);
                (void)store.unkeptSends();
            },
        };
        LatenessProbe probe(loop, loaded);
        const double start = loop.clock().uptime();
        double next = start;
        loop.runUntil(
            [&] {
                const double now = loop.clock().uptime();
                if (now >= next) {
                    const auto began = std::chrono::steady_clock::now();
                    customer[step % 3]();
                    longest[step % 3] = std::max(
                        longest[step % 3],
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
                    ++step;
                    next += stepSeconds;
                }
                return now - start >= loadSeconds;
            },
            loadSeconds + 5);
        full = false;
    }
    std::printf("round %d: longest step: read receipt %.2f ms, text %.2f ms, reopening %.2f ms\n", number,
                longest[0], longest[1], longest[2]);
    // One try a second at least, but for the first and the last.
    const bool triedOn = failedTries >= loadSeconds - 2;
    std::printf("round %d: the retry's transactions that failed while the disk was full: %d (%s)\n", number,
                failedTries.load(), triedOn ? "they went on" : "they STOPPED");
    {
        LatenessProbe probe(loop, healing);
        const auto healedAt = std::chrono::steady_clock::now();
        written = loop.runUntil([&] { return DatabaseChat::unkeptRows(*CustomerSession::current()).empty(); }, 10);
        std::printf("round %d: the held row %s %.2f s after the disk had room\n", number,
                    written ? "was in the file" : "was NOT written within 10 s,",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - healedAt).count());
    }
    std::printf("round %d:\n", number);
    printLateness("  idle loop    ", idle);
    printLateness("  held, full   ", loaded);
    printLateness("  room again   ", healing);
    const bool met = printWorstWait(idle, loaded);
    CustomerSession::endCurrent();
    StoreConnection::forgetSetup(store.databasePath);
    return met && triedOn && written;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    quietConsoleAndMemoryDefaults();
    const auto folder = std::filesystem::temp_directory_path() / ("held-row-bench-" + std::to_string(::getpid()));
    bool allMet = true;
    for (int number = 1; number <= rounds; ++number)
        allMet = round(number, folder / std::to_string(number)) && allMet;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::printf("worst wait while a 2 MB row is held on a full disk: %s in every round\n",
                allMet ? "met" : "NOT met");
    return allMet ? 0 : 2;
}
