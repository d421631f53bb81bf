// Picking and sending a 20 MB document from the chat screen, and sending a failed one again from its row, while a
// repeating 10 ms timer runs on the real main loop. The document is read through the document picker's hand-over, captioned and sent through the
// preview's hand-back, uploaded to the local chat server (in a child process, on a free loopback port, so
// that its own memory is not counted here) and sent as a file message over the hub; a round ends when the
// server's echo has replaced the provisional row. For the resend, the document is sent once more while the
// network is down (its row fails at once), then, with the network back, its row's resend is tapped; that phase
// ends when the server's echo has replaced the row.
//
// Printed: the timer's lateness on the idle loop and while picking, sending and resending, in the same run, with
// the p99 of each over the idle p99 (goal: under 2 ms each; on a shared machine the idle
// loop alone is late by up to 20 ms at worst, so the worst case measures the machine), and the peak heap
// above the round's start as a multiple of the document's size (goal: at most 3x): the C++ heap counted
// exactly (operator new of this program) and all of malloc sampled at every timer fire. Per round and over all
// rounds, the preview's Send's own hold of the loop (the time its tap takes; goal: under one frame, 16 ms, in
// every round), the same for the Send of the document that fails offline (tapped soon after the last echo, while
// its row may still be being written), and the longest single wait of the loop while sending, and from the
// offline Send until its failure is stored (goal: at most 20 ms in every round).
//
// Usage: upload_bench [rounds]   (default 3)

#include "ChatServer.h"

#include "chat/ChatViewController.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/net/Transport.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "toolkit/EventBus.h"
#include "widget/Kestrune.h"

#include "LoopLateness.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

using namespace zorvane;
using namespace zorvane::bench;

// --- the C++ heap, counted ---------------------------------------------------------------------------

namespace {
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const auto now = heapNow.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                     static_cast<long long>(malloc_usable_size(p));
    for (auto peak = heapPeak.load(); now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
    }
    return p;
}
void uncounted(void* p) noexcept {
    if (!p) return;
    heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

constexpr std::size_t documentBytes = 20u * 1024 * 1024;
constexpr double phaseLimit = 120.0; // real seconds
constexpr const char* documentName = "annual-report.pdf";
// A Send that holds the loop for longer than a frame is seen to stick.
constexpr double sendHoldGoalMs = 16;
// Whether the screen sees a network; the resend's document is sent without one.
std::atomic<bool> networkUp{true};

class NullSink final : public LogSink {
  public:
    void write(std::string_view) override {}
};

long long mallocInUse() {
    const auto info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// The peak of all malloc, sampled at every timer fire and at each step's end.
struct MallocSampler {
    void sample() { peak = std::max(peak, mallocInUse()); }
    void restart() { peak = mallocInUse(); }
    long long peak = 0;
};

// The local chat server in a child process: the port it took, and the pipe whose closing stops it.
struct ServerProcess {
    pid_t pid = -1;
    int stopWrite = -1;
    std::uint16_t port = 0;

    bool start() {
        int portPipe[2], stopPipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0) return false;
        pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            ::close(portPipe[0]);
            ::close(stopPipe[1]);
            // The server stands for another machine: it must not take the processor from the widget's loop.
            (void)::setpriority(PRIO_PROCESS, 0, 10);
            chatserver::ServerConfig config;
            config.bodyLimit = 64u * 1024 * 1024;
            config.maxStoredFileBytes = 256u * 1024 * 1024;
            config.maxStoredFileBytesPerCustomer = config.maxStoredFileBytes;
            config.maxStoredFileBytesUnbound = config.maxStoredFileBytes;
            config.agentEnabled = false;
            chatserver::ChatServer server(config);
            const auto bound = server.start(0);
            const std::uint16_t port = bound ? *bound : 0;
            (void)!::write(portPipe[1], &port, sizeof port);
            ::close(portPipe[1]);
            char byte;
            while (::read(stopPipe[0], &byte, 1) > 0) {
            }
            server.stop();
            std::_Exit(0);
        }
        ::close(portPipe[1]);
        ::close(stopPipe[0]);
        stopWrite = stopPipe[1];
        const bool read = ::read(portPipe[0], &port, sizeof port) == sizeof port;
        ::close(portPipe[0]);
        return read && port != 0;
    }
    ~ServerProcess() {
        if (stopWrite >= 0) ::close(stopWrite);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
};

double mb(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// The worst of one measure over the rounds against its goal, met only when every round met it.
struct RoundGoal {
    const char* what;
    double goalMs;
    bool strict; // under the goal, not at most
    double worst = 0;
    bool allMet = true;

    bool note(double ms) {
        const bool met = strict ? ms < goalMs : ms <= goalMs;
        worst = std::max(worst, ms);
        allMet = allMet && met;
        return met;
    }
    void print(int rounds, bool complete) const {
        std::printf("%s: worst %.2f ms over %d rounds (goal: %s %.0f ms in every round) -> %s\n", what, worst,
                    rounds, strict ? "under" : "at most", goalMs,
                    !complete ? "NOT met (a step timed out)" : allMet ? "met" : "NOT met");
    }
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Before any thread exists, so that the child starts clean.
    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "the chat server did not start\n");
        return 1;
    }
    Log::setSink(std::make_shared<NullSink>());
    UserDefaults::standard().setBackend(std::make_shared<MemoryDefaultsBackend>());

    std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-upload-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    const auto documents = dir / "Documents";
    const auto pickedFolder = dir / "picked";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(pickedFolder);
    FileManager::defaultManager().setDocumentsRoot(documents);
    // The store as a host makes it: a message the store cannot queue is not sent.
    if (auto created = Kestrune::shared().createDatabaseResult(); !created) {
        std::fprintf(stderr, "the store could not be made: %s\n", created.error().description().c_str());
        return 1;
    }
    {
        // A PDF's header, then bytes that do not compress.
        std::ofstream out(pickedFolder / documentName, std::ios::binary);
        std::string content(documentBytes, '\0');
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
        content.replace(0, 9, "%PDF-1.7\n");
        out << content;
    }

    auto& settings = CustomUserDefaultChat::sheard();
    settings.saveChannelId(chatserver::ChatSeed::standard().channels.front());
    settings.saveConversationUuID(std::string("0b7d3c2e-5a14-4f1e-9d6b-2c8e7f90a1b3"));
    settings.saveCustomerEmail("bench@example.test");
    settings.saveCustomerName("Bench Customer");
    UtilsClassChat::sheard().setBaseUrlChat("http://127.0.0.1:" + std::to_string(server.port) + "/");
    ApiClient::install(std::make_shared<ApiClient>());
    MainLoop& loop = MainLoop::shared();

    auto screen = ChatViewController::instantiate(ChatServices({.isConnectedToNetwork = [] { return networkUp.load(); }}));
    if (!screen) {
        std::fprintf(stderr, "no chat screen\n");
        return 1;
    }
    (void)screen->view();
    const bool online = loop.runUntil(
        [&] {
            return screen->chatHubConnection &&
                   screen->chatHubConnection->state() == HubConnectionState::connected;
        },
        20);
    loop.runUntil([] { return false; }, 0.5); // start-up's other requests finish
    if (!online) {
        std::fprintf(stderr, "the chat screen did not come online\n");
        return 1;
    }

    MallocSampler mallocs;
    std::vector<double> idleAll, pickAll, sendAll, resendAll, loadedAll;
    double worstHeap = 0, worstMalloc = 0, worstResendHeap = 0, worstResendMalloc = 0;
    bool allDone = true;
    RoundGoal sendHold{"the preview's Send held the loop", sendHoldGoalMs, true};
    RoundGoal sendWait{"the loop's worst wait while sending", worstWaitGoalMs, false};
    RoundGoal offlineSendHold{"the offline document's Send held the loop", sendHoldGoalMs, true};
    RoundGoal offlineWait{"the loop's worst wait while the offline Send failed", worstWaitGoalMs, false};
    for (int round = 1; round <= rounds; ++round) {
        {
            std::vector<double> samples;
            LatenessProbe idle(loop, samples);
            loop.runUntil([] { return false; }, 1.0);
            printLateness("idle:   ", samples);
            idleAll.insert(idleAll.end(), samples.begin(), samples.end());
        }
        const long long heapStart = heapNow.load();
        heapPeak = heapStart;
        mallocs.restart();
        const long long mallocStart = mallocs.peak;

        // Picking: the picker hands the file over; it becomes a pending attachment.
        std::vector<double> pickSamples, sendSamples;
        const auto began = std::chrono::steady_clock::now();
        bool picked = false;
        {
            LatenessProbe probe(loop, pickSamples, [&] { mallocs.sample(); });
            loop.post([&] {
                DocumentPickerViewController picker(UtilsClassChat::sheard().types(),
                                                    DocumentPickerViewController::Mode::import);
                screen->documentPicker(picker, {URL::fileURL((pickedFolder / documentName).string())});
            });
            picked = loop.runUntil([&] { return screen->filesNames.size() == 1; }, phaseLimit);
            mallocs.sample();
        }
        const auto pickedAt = std::chrono::steady_clock::now();
        // Sending: the preview hands the captioned file back and posts its event; the upload and the hub
        // message follow, and the server's echo replaces the provisional row.
        bool sent = false;
        double sendHandlerMs = 0;
        if (picked) {
            const auto tempChatId = screen->filesNames.front().tempChatId.value_or("");
            LatenessProbe probe(loop, sendSamples, [&] { mallocs.sample(); });
            loop.post([&] {
                // The hand-back matches captions by id: the preview's entries need not carry the content.
                std::vector<FileDataClass> edited{{.fileName = screen->filesNames.front().fileName,
                                                   .tempChatId = tempChatId,
                                                   .message = "the report, round " + std::to_string(round)}};
                const auto before = std::chrono::steady_clock::now();
                screen->setUpdatedSelectedFiles(edited);
                EventBus::shared().post("CalledAfterSelectedPreviewSend");
                sendHandlerMs = msSince(before);
            });
            sent = loop.runUntil(
                [&] {
                    const auto index = screen->conversationArrayList.indexOfTempChatId(tempChatId);
                    return index && screen->conversationArrayList[*index].id != 0;
                },
                phaseLimit);
            mallocs.sample();
            loop.runUntil([] { return false; }, 0.05); // a late fire after the echo is seen too
        }
        const auto ended = std::chrono::steady_clock::now();
        std::printf("round %d: picked in %.0f ms, sent in %.0f ms%s\n", round,
                    std::chrono::duration<double, std::milli>(pickedAt - began).count(),
                    std::chrono::duration<double, std::milli>(ended - pickedAt).count(),
                    picked && sent ? "" : " (timed out)");
        printLateness("picking:", pickSamples);
        printLateness("sending:", sendSamples);
        const double sendWorstMs = percentileMs(sendSamples, 100);
        std::printf("round %d: the preview's Send held the loop %.2f ms (goal: under %.0f ms) %s; the loop's worst "
                    "wait while sending %.2f ms (goal: at most %.0f ms) %s\n",
                    round, sendHandlerMs, sendHoldGoalMs, verdict(sendHold.note(sendHandlerMs)), sendWorstMs,
                    worstWaitGoalMs, verdict(sendWait.note(sendWorstMs)));
        std::printf("peak heap over the round's start: C++ %.1f MB (%.2fx the document), malloc sampled %.1f MB "
                    "(%.2fx); kept after the round: C++ %.1f MB\n",
                    mb(heapPeak - heapStart), static_cast<double>(heapPeak - heapStart) / documentBytes,
                    mb(mallocs.peak - mallocStart), static_cast<double>(mallocs.peak - mallocStart) / documentBytes,
                    mb(heapNow - heapStart));
        worstHeap = std::max(worstHeap, static_cast<double>(heapPeak - heapStart) / documentBytes);
        worstMalloc = std::max(worstMalloc, static_cast<double>(mallocs.peak - mallocStart) / documentBytes);
        // Resending: the document sent again without a network fails at once; with the network back, its
        // row's resend is tapped, and the upload and the file message follow.
        std::vector<double> resendSamples;
        bool resent = false;
        {
            networkUp = false;
            loop.post([&] {
                DocumentPickerViewController picker(UtilsClassChat::sheard().types(),
                                                    DocumentPickerViewController::Mode::import);
                screen->documentPicker(picker, {URL::fileURL((pickedFolder / documentName).string())});
            });
            const bool offlinePicked = loop.runUntil([&] { return screen->filesNames.size() == 1; }, phaseLimit);
            const auto failedId = offlinePicked ? screen->filesNames.front().tempChatId.value_or("") : std::string();
            double offlineSendMs = 0;
            std::vector<double> offlineSamples;
            std::optional<LatenessProbe> offlineProbe;
            if (offlinePicked) offlineProbe.emplace(loop, offlineSamples);
            if (offlinePicked)
                loop.post([&] {
                    const auto before = std::chrono::steady_clock::now();
                    EventBus::shared().post("CalledAfterSelectedPreviewSend");
                    offlineSendMs = msSince(before);
                });
            const auto rowOf = [&]() -> const ConversationsByUUID* {
                const auto index = screen->conversationArrayList.indexOfTempChatId(failedId);
                return index ? &screen->conversationArrayList[*index] : nullptr;
            };
            const bool failed = offlinePicked && loop.runUntil(
                [&] {
                    const auto* row = rowOf();
                    return row && row->isFailed == true && row->fileLocalUri && !row->fileLocalUri->empty();
                },
                phaseLimit);
            // The store's writes of the failure settle: the row holds the document, which its failure rewrites.
            loop.runUntil([] { return false; }, 1.0);
            offlineProbe.reset();
            if (offlinePicked) {
                const double offlineWorstMs = percentileMs(offlineSamples, 100);
                std::printf("round %d: the offline document's Send held the loop %.2f ms (goal: under %.0f ms) %s; "
                            "the loop's worst wait while it failed %.2f ms (goal: at most %.0f ms) %s\n",
                            round, offlineSendMs, sendHoldGoalMs, verdict(offlineSendHold.note(offlineSendMs)),
                            offlineWorstMs, worstWaitGoalMs, verdict(offlineWait.note(offlineWorstMs)));
            }
            networkUp = true;
            const long long resendHeapStart = heapNow.load();
            heapPeak = resendHeapStart;
            mallocs.restart();
            const long long resendMallocStart = mallocs.peak;
            if (failed) {
                LatenessProbe probe(loop, resendSamples, [&] { mallocs.sample(); });
                loop.post([&] {
                    Button resend;
                    resend.setTag(static_cast<int>(*screen->conversationArrayList.indexOfTempChatId(failedId)));
                    screen->btnReuploadTapped(resend);
                });
                resent = loop.runUntil(
                    [&] {
                        const auto* row = rowOf();
                        return row && row->id != 0;
                    },
                    phaseLimit);
                mallocs.sample();
                loop.runUntil([] { return false; }, 0.05);
            }
            std::printf("round %d: resent%s\n", round, resent ? "" : " (timed out)");
            printLateness("resending:", resendSamples);
            std::printf("peak heap of the resend: C++ %.2fx the document, malloc sampled %.2fx\n",
                        static_cast<double>(heapPeak - resendHeapStart) / documentBytes,
                        static_cast<double>(mallocs.peak - resendMallocStart) / documentBytes);
            worstResendHeap = std::max(worstResendHeap, static_cast<double>(heapPeak - resendHeapStart) / documentBytes);
            worstResendMalloc =
                std::max(worstResendMalloc, static_cast<double>(mallocs.peak - resendMallocStart) / documentBytes);
        }
        resendAll.insert(resendAll.end(), resendSamples.begin(), resendSamples.end());
        allDone = allDone && resent;
        pickAll.insert(pickAll.end(), pickSamples.begin(), pickSamples.end());
        sendAll.insert(sendAll.end(), sendSamples.begin(), sendSamples.end());
        loadedAll.insert(loadedAll.end(), pickSamples.begin(), pickSamples.end());
        loadedAll.insert(loadedAll.end(), sendSamples.begin(), sendSamples.end());
        allDone = allDone && picked && sent;
    }
    std::printf("--- all %d rounds, a %.0f MB document ---\n", rounds, mb(documentBytes));
    printLateness("idle:   ", idleAll);
    printLateness("picking:", pickAll);
    printLateness("sending:", sendAll);
    printLateness("loaded: ", loadedAll);
    // A round that timed out measured nothing of its goal: no verdict is met then.
    bool goalsMet = printExcess(idleAll, pickAll, 2, "picking: ", allDone);
    goalsMet = printExcess(idleAll, sendAll, 2, "sending: ", allDone) && goalsMet;
    goalsMet = printExcess(idleAll, resendAll, 2, "resending: ", allDone) && goalsMet;
    goalsMet = printExcess(idleAll, loadedAll, 2, "both:    ", allDone) && goalsMet;
    for (const auto* goal : {&sendHold, &sendWait, &offlineSendHold, &offlineWait}) {
        goal->print(rounds, allDone);
        goalsMet = goalsMet && goal->allMet;
    }
    const auto heapVerdict = [&](double worst) {
        goalsMet = goalsMet && worst <= 3;
        return !allDone ? "NOT met (a step timed out)" : worst <= 3 ? "met" : "NOT met";
    };
    std::printf("peak heap of a pick and send: C++ %.2fx the document, malloc sampled %.2fx (goal: at most 3x) -> %s\n",
                worstHeap, worstMalloc, heapVerdict(std::max(worstHeap, worstMalloc)));
    std::printf("peak heap of a resend: C++ %.2fx the document, malloc sampled %.2fx (goal: at most 3x) -> %s\n",
                worstResendHeap, worstResendMalloc, heapVerdict(std::max(worstResendHeap, worstResendMalloc)));

    screen->close();
    loop.runUntil([] { return false; }, 0.2);
    screen.reset();
    Transport::shared()->shutdown();
    loop.runUntilIdle();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // A step that timed out: 2; a goal missed: 1.
    return !allDone ? 2 : goalsMet ? 0 : 1;
}
