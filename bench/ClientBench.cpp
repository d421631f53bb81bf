// How far the REST client's network work delays the main loop: a repeating 10 ms timer runs on the real
// main loop while the client uploads one 20 MB file (about 27 MB of JSON with the base64 text) and sends
// twenty history requests at once to the local chat server, in this process on a free loopback port.
// The figure is the timer's worst lateness against its own cadence; the goal is under 5 ms.
//
// Usage: client_bench [rounds]   (default 3)

#include "ChatServer.h"

#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Transport.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/Timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace zorvane;

namespace {

constexpr double interval = 0.010;
constexpr std::size_t fileBytes = 20u * 1024 * 1024;
constexpr int historyRequests = 20;
constexpr double roundLimit = 120.0; // real seconds

class NullSink final : public LogSink {
  public:
    void write(std::string_view) override {}
};

// Fires every 10 ms and keeps the worst distance between a fire and the tick it stands for, with the
// timer's own rule for late fires (missed ticks are skipped, the cadence is kept).
struct LatenessProbe {
    explicit LatenessProbe(MainLoop& loop) : loop(loop) {
        start = loop.clock().uptime();
        timer = Timer::scheduled(interval, true, {}, [this](Timer&) { fired(); });
    }
    ~LatenessProbe() { timer->invalidate(); }

    void fired() {
        const double now = loop.clock().uptime();
        const double late = now - (start + static_cast<double>(tick) * interval);
        worst = std::max(worst, late);
        ++fires;
        tick = std::max(tick + 1, static_cast<long long>(std::floor((now - start) / interval)) + 1);
    }

    MainLoop& loop;
    double start = 0;
    long long tick = 1;
    double worst = 0;
    int fires = 0;
    std::shared_ptr<Timer> timer;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Log::setSink(std::make_shared<NullSink>());
    UserDefaults::standard().setBackend(std::make_shared<MemoryDefaultsBackend>());

    chatserver::ServerConfig config;
    config.bodyLimit = 64u * 1024 * 1024;
    config.maxStoredFileBytes = 64u * 1024 * 1024 * static_cast<std::size_t>(rounds + 1);
    config.maxStoredFileBytesPerCustomer = config.maxStoredFileBytes; // every round uploads with one token
    config.agentEnabled = false;
    chatserver::ChatServer server(config);
    const auto port = server.start(0);
    if (!port) {
        std::fprintf(stderr, "chat server: %s\n", port.error().description().c_str());
        return 1;
    }
    UtilsClassChat::sheard().setBaseUrlChat(server.baseUrl());
    ApiClient::install(std::make_shared<ApiClient>());
    MainLoop& loop = MainLoop::shared();
    auto& client = ApiClient::sheard();

    bool signedIn = false;
    client.getAccessTokenByChannelId(
        chatserver::ChatSeed::standard().channels.front(),
        [&](const WebResponnse& reply) {
            CustomUserDefaultChat::sheard().saveChatToken(reply.result);
            signedIn = true;
        },
        [&](std::optional<std::string> failure) {
            std::fprintf(stderr, "token: %s\n", failure.value_or("?").c_str());
            signedIn = true;
        });
    if (!loop.runUntil([&] { return signedIn; }, 10) || CustomUserDefaultChat::sheard().getChatToken().empty()) {
        std::fprintf(stderr, "no chat token\n");
        return 1;
    }

    // The composer hands the client a base64 text it made before; that work is not the client's.
    std::string content(fileBytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::vector<UploadFilesDataModel> files{{.tempChatID = "bench", .file = Base64::encode(content),
                                                   .fileName = "bench.bin",
                                                   .contentType = "application/octet-stream"}};
    content.clear();
    content.shrink_to_fit();

    {
        LatenessProbe idle(loop);
        loop.runUntil([] { return false; }, 0.5);
        std::printf("idle loop:     worst timer lateness %.2f ms over %d fires\n", idle.worst * 1000, idle.fires);
    }

    double worstOverall = 0;
    bool allSucceeded = true;
    for (int round = 1; round <= rounds; ++round) {
        int finished = 0, failed = 0;
        double callSeconds = 0;
        // The composer builds a fresh list for every send and hands it over.
        auto roundFiles = files;
        LatenessProbe probe(loop);
        const auto began = std::chrono::steady_clock::now();
        // Started from the loop, as the chat screen starts them.
        loop.post([&] {
            const auto before = std::chrono::steady_clock::now();
            client.uploadFilesNew(
                std::move(roundFiles), [&](const MultiFilesResponseModel&) { ++finished; },
                [&](std::optional<std::string> failure) {
                    std::fprintf(stderr, "upload: %s\n", failure.value_or("?").c_str());
                    ++finished, ++failed;
                });
            // One customer, as a widget is: the server binds the token to the first address it names.
            for (int i = 0; i < historyRequests; ++i) {
                client.getCustomerConversationsByEmail(
                    1, 15, "", 0, "bench@example.com",
                    [&](const WebResponseConversationByUUID&) { ++finished; },
                    [&](std::optional<std::string> failure) {
                        std::fprintf(stderr, "history: %s\n", failure.value_or("?").c_str());
                        ++finished, ++failed;
                    });
            }
            callSeconds = seconds(std::chrono::steady_clock::now() - before);
        });
        const bool done = loop.runUntil([&] { return finished == historyRequests + 1; }, roundLimit);
        const double total = seconds(std::chrono::steady_clock::now() - began);
        // A few more ticks after the last reply, so a late one is seen too.
        loop.runUntil([] { return false; }, 0.05);
        std::printf("round %d: worst timer lateness %.2f ms over %d fires; %d requests in %.0f ms (%d failed%s); "
                    "time inside the 21 calls %.2f ms\n",
                    round, probe.worst * 1000, probe.fires, finished, total * 1000, failed,
                    done ? "" : ", timed out", callSeconds * 1000);
        worstOverall = std::max(worstOverall, probe.worst);
        allSucceeded = allSucceeded && done && failed == 0;
    }
    std::printf("worst timer lateness: %.2f ms (goal: under 5 ms)\n", worstOverall * 1000);

    Transport::shared()->shutdown();
    loop.runUntilIdle();
    server.stop();
    return allSucceeded ? 0 : 2;
}
