// How far the REST client's network work delays the main loop: a repeating 10 ms timer runs on the real
// main loop while the client uploads one 20 MB file (about 27 MB of JSON with the base64 text) and sends
// twenty history requests at once to the local chat server, in this process on a free loopback port.
// On a shared machine an idle loop's timer is itself late by tens of milliseconds now and then, so the
// worst lateness measures the machine. The figures are the 50th and 99th percentiles of the timer's
// lateness against its own cadence, for the loaded loop and, in the same run, the idle loop (one idle second
// before each round); the goal is the loaded 99th percentile within 2 ms of the idle one.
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

#include "LoopLateness.h"
#include "QuietConsole.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace zorvane;
using namespace zorvane::bench;

namespace {

constexpr std::size_t fileBytes = 20u * 1024 * 1024;
constexpr int historyRequests = 20;
constexpr double roundLimit = 120.0; // real seconds

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    quietConsoleAndMemoryDefaults();

    chatserver::ServerConfig config;
    config.bodyLimit = 64u * 1024 * 1024;
    config.maxStoredFileBytes = 64u * 1024 * 1024 * static_cast<std::size_t>(rounds + 1);
    config.maxStoredFileBytesPerCustomer = config.maxStoredFileBytes; // every round uploads with one token
    config.maxStoredFileBytesUnbound = config.maxStoredFileBytes;     // the first before its history binds it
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

    std::vector<double> idleSamples, loadedSamples;
    bool allSucceeded = true;
    for (int round = 1; round <= rounds; ++round) {
        {
            std::vector<double> samples;
            LatenessProbe idle(loop, samples);
            loop.runUntil([] { return false; }, 1.0);
            printLateness("idle   before round:", samples);
            idleSamples.insert(idleSamples.end(), samples.begin(), samples.end());
        }
        int finished = 0, failed = 0;
        double callSeconds = 0;
        // The composer builds a fresh list for every send and hands it over.
        auto roundFiles = files;
        std::vector<double> samples;
        LatenessProbe probe(loop, samples);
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
        std::printf("round %d: %d requests in %.0f ms (%d failed%s); time inside the 21 calls %.2f ms\n",
                    round, finished, total * 1000, failed, done ? "" : ", timed out", callSeconds * 1000);
        printLateness("loaded round:        ", samples);
        loadedSamples.insert(loadedSamples.end(), samples.begin(), samples.end());
        allSucceeded = allSucceeded && done && failed == 0;
    }
    printLateness("idle   all rounds:   ", idleSamples);
    printLateness("loaded all rounds:   ", loadedSamples);
    const bool met = printExcess(idleSamples, loadedSamples);

    Transport::shared()->shutdown();
    loop.runUntilIdle();
    server.stop();
    // A request that failed or timed out: 2; the goal missed: 1.
    return !allSucceeded ? 2 : met ? 0 : 1;
}
