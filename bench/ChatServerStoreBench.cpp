// The local chat server on a data folder, measured as a developer meets it:
// - start-up on a store of 320 MiB of uploaded files (with a hundred customers and their conversations):
//   the real program started on the folder, the time until it listens and its resident memory then, and
//   again after every file was downloaded once (goal: listening within 5 s, at most 150 MB resident);
// - the bulk of 8,000 texts a widget sends after a long time offline ("BulkNewChat"), every change synced
//   to the disk before it is acknowledged: how long its sender waits for the reply and how long another
//   client's "NewChat" sent just after it waits; and the acknowledgement of one "NewChat" on its own. The
//   bulk goes once into an empty conversation and once into one that holds 40,000 texts (goal: at most
//   1.3x as long);
// - the write-ahead log under slow downloads: a client sends texts one after another for 60 s (or the
//   seconds given), once alone and once while slow clients download a 4 MiB file, a new one every third of
//   the run, each reading a few KB at a time until the server's time-out ends it; the log's size at the end
//   and at its largest (goal: with the slow readers at most 2x as large as without);
// - the server's memory while six connections of a customer stall: the real program on a data folder, six hub
//   connections that joined the customer and then read nothing, and another that sends 300 texts of 900 KB one
//   after another, each acknowledged; the server's resident memory at the end and at its peak (goal: at most
//   400 MB). Its state holds the texts themselves (270 MB), the stalled connections are dropped once what waits
//   for them passes its bound, and what it notes of each send it received must not grow with the text.
//
// Each goal's line ends with "met" or "MISSED"; the program exits non-zero when one is missed, a case whose
// work did not all finish included.
//
// The folder is made in the system's temporary folder (TMPDIR), on its disk, and removed at the end.
//
// Usage: chat_server_store_bench [startup|bulk|wal [seconds]|sends]   (default all, the log for 60 s)

#include "ChatServer.h"
#include "ChatState.h"
#include "ChatStore.h"
#include "CustomerMessage.h"

#include "platform/foundation/UUID.h"
#include "platform/json/RecordCoder.h"
#include "records/WebResponnse.h"

#include "../tests/chat-server/TestHttpClient.h"
#include "../tests/chat-server/TestHubClient.h"

#include <boost/json/serialize.hpp>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zorvane;
using namespace zorvane::chatserver;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* channel = "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850";
constexpr std::size_t storeBytes = std::size_t(320) << 20;
constexpr std::size_t fileCount = 64;
constexpr int bulkTexts = 8000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// A field of /proc/<pid>/status in MB ("VmRSS", "VmHWM").
double statusMB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(std::string(field) + ":")) return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0;
    }
    return -1;
}

std::filesystem::path scratchFolder(const char* name) {
    return std::filesystem::temp_directory_path() / ("zorvane-" + std::string(name) + "-" + UUID::random().uuidString());
}

// The folder's store: 320 MiB of files in 64 uploads, and 100 customers with 20 messages each.
std::vector<std::string> fillStore(const std::filesystem::path& folder) {
    ChatState state;
    if (auto opened = state.openStore(folder); !opened) {
        std::fprintf(stderr, "cannot open the store: %s\n", opened.error().description().c_str());
        std::exit(1);
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fileCount; ++i) {
        std::vector<std::uint8_t> bytes(storeBytes / fileCount, static_cast<std::uint8_t>(i));
        auto stored = state.storeFiles({{.bytes = std::move(bytes), .contentType = "application/pdf", .originalName = "f.pdf"}});
        if (!stored) std::exit(1);
        names.push_back(stored->front().storedName);
    }
    for (int c = 0; c < 100; ++c) {
        const auto customer = state.openCustomer("customer" + std::to_string(c) + "@example.test", {}, "Customer");
        if (!customer) std::exit(1);
        for (int m = 0; m < 20; ++m) {
            (void)state.addCustomerMessage({.conversationUid = customer->conversationUid, .content = "A question about the order"});
        }
    }
    return names;
}

// The real program, started on a data folder.
struct Program {
    pid_t pid = -1;
    int out = -1;
    // 0 when it did not start; its first line then says why.
    int port = 0;
    std::string firstLine;
    double listeningAfter = 0;

    double memoryMB(const char* field) const { return statusMB(pid, field); }
};

Program startProgram(const std::filesystem::path& folder) {
    Program program;
    int out[2];
    if (::pipe(out) != 0) return program;
    const auto started = Clock::now();
    program.pid = ::fork();
    if (program.pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(ZORVANE_CHAT_SERVER_PATH, ZORVANE_CHAT_SERVER_PATH, "--port", "0", "--data", folder.c_str(), "--no-agent",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    program.out = out[0];
    char c;
    while (::read(program.out, &c, 1) == 1 && c != '\n') program.firstLine += c;
    program.listeningAfter = seconds(Clock::now() - started);
    const auto& line = program.firstLine;
    program.port = line.find("(port ") != std::string::npos ? std::stoi(line.substr(line.find("(port ") + 6)) : 0;
    if (program.port == 0) std::printf("the server did not start: %s\n", line.c_str());
    return program;
}

void stopProgram(Program& program) {
    if (program.pid > 0) {
        ::kill(program.pid, SIGTERM);
        int status = 0;
        ::waitpid(program.pid, &status, 0);
    }
    if (program.out >= 0) ::close(program.out);
}

// True when the goals were met.
bool startup() {
    constexpr double listeningGoalSeconds = 5;
    constexpr double residentGoalMB = 150;
    const auto folder = scratchFolder("store-bench");
    std::printf("filling a store of %zu MiB in %s ...\n", storeBytes >> 20, folder.c_str());
    std::fflush(stdout);
    const auto names = fillStore(folder);

    auto program = startProgram(folder);
    bool met = false;
    if (program.port != 0) {
        const auto rss = program.memoryMB("VmRSS");
        const auto peak = program.memoryMB("VmHWM");
        std::size_t served = 0;
        test::TestHttpClient client(static_cast<std::uint16_t>(program.port), std::chrono::seconds(60));
        for (const auto& name : names) {
            const auto reply = client.get("/files/" + name);
            if (reply && reply->status == 200) served += reply->body.size();
        }
        // The peak is the most it was ever resident; the second one counts once every file was served.
        const bool listening = program.listeningAfter <= listeningGoalSeconds;
        const bool residentThen = peak >= 0 && peak <= residentGoalMB;
        const auto servedRss = program.memoryMB("VmRSS");
        const auto servedPeak = program.memoryMB("VmHWM");
        const bool residentServed = served == storeBytes && servedPeak >= 0 && servedPeak <= residentGoalMB;
        std::printf("start-up on %zu MiB of files: listening after %.2f s (goal: within %.0f s) %s\n",
                    storeBytes >> 20, program.listeningAfter, listeningGoalSeconds, verdict(listening));
        std::printf("  resident then: %.1f MB, peak %.1f MB (goal: at most %.0f MB) %s\n", rss, peak,
                    residentGoalMB, verdict(residentThen));
        std::printf("  after serving every file once (%zu MiB): resident %.1f MB, peak %.1f MB "
                    "(goal: at most %.0f MB) %s\n",
                    served >> 20, servedRss, servedPeak, residentGoalMB, verdict(residentServed));
        met = listening && residentThen && residentServed;
    }
    stopProgram(program);
    std::filesystem::remove_all(folder);
    return met;
}

// A text as the widget queues it, with the fields the hub needs.
boost::json::object text(const std::string& email, int n) {
    char tempChatId[40];
    std::snprintf(tempChatId, sizeof tempChatId, "5f0c9a7e-1b2d-4c3e-8f9a-%012d", n);
    return boost::json::object{{"id", 0},           {"tempChatId", tempChatId}, {"emailaddress", email},
                               {"name", "Mina"},    {"message", "Text " + std::to_string(n) + " written offline"},
                               {"type", "text"},    {"voiceDuration", ""}};
}

std::string tokenFor(std::uint16_t port) {
    test::TestHttpClient client(port);
    const auto reply = client.get(std::string("/api/ChatHub/GetAccessToken?ChannelId=") + channel);
    const auto decoded = json::decode<WebResponnse>(reply ? reply->body : "");
    return decoded && decoded->result ? *decoded->result : std::string();
}

// How long the sender of the bulk waited for its reply, into a conversation that holds `stored` texts; -1
// when the bulk was not stored whole.
double bulk(int stored) {
    const auto folder = scratchFolder("bulk-bench");
    ServerConfig config;
    config.dataDirectory = folder.string();
    config.agentEnabled = false;
    // The whole queue in one record, as the widget sends it.
    config.hubMaxMessageBytes = 8u << 20;
    ChatServer server(config);
    const auto port = server.start(0);
    if (!port) return -1;
    const auto timeout = std::chrono::seconds(120);
    test::TestHubClient sender(*port, timeout), other(*port, timeout);
    if (!sender.connect(tokenFor(*port)) || !other.connect(tokenFor(*port))) {
        std::printf("the hub clients could not connect\n");
        return -1;
    }
    // Each client's customer made first, so that only the texts are measured.
    const auto ack = [&](test::TestHubClient& client, const std::string& email, int n) {
        const auto sent = Clock::now();
        client.invoke("NewChat", boost::json::array{text(email, n), true});
        return client.waitForCall("NewChatReceiver", timeout) ? seconds(Clock::now() - sent) : -1.0;
    };
    ack(sender, "offline@example.test", 0);
    ack(other, "other@example.test", 0);
    // The history the bulk goes into, each text with a provisional id of its own, as the widget sends them.
    const auto uid = server.state().findByEmail("offline@example.test")->conversationUid;
    for (int n = 0; n < stored;) {
        std::vector<CustomerMessage> batch;
        for (; n < stored && batch.size() < 1000; ++n) {
            batch.push_back({.conversationUid = uid, .content = "Stored text", .tempChatId = "stored-" + std::to_string(n)});
        }
        if (!server.state().addCustomerMessages(batch)) std::exit(1);
    }
    std::vector<double> single;
    for (int n = 1; n <= 50; ++n) single.push_back(ack(other, "other@example.test", n));
    std::sort(single.begin(), single.end());

    boost::json::array texts;
    for (int n = 1; n <= bulkTexts; ++n) texts.push_back(text("offline@example.test", n));
    // While the bulk is in flight, the other client sends a text after each acknowledgement.
    std::atomic<bool> bulkAnswered{false};
    double otherWorst = 0;
    int otherSent = 0;
    const auto sent = Clock::now();
    sender.invoke("BulkNewChat", boost::json::array{boost::json::value(std::move(texts))});
    std::thread otherClient([&] {
        while (!bulkAnswered && otherSent < 1000) otherWorst = std::max(otherWorst, ack(other, "other@example.test", 1000 + ++otherSent));
    });
    const auto reply = sender.waitForCall("BulkNewChatListener", timeout);
    const auto bulkWaited = seconds(Clock::now() - sent);
    bulkAnswered = true;
    otherClient.join();
    const auto rows = reply ? reply->as_object().at("conversationVMList").as_array().size() : 0;
    std::printf("one \"NewChat\" acknowledged, synced: median %.1f ms, worst %.1f ms of %zu\n", single[single.size() / 2] * 1e3,
                single.back() * 1e3, single.size());
    std::printf("a bulk of %d texts (%zu rows in its reply) into %d stored texts: its sender waited %.2f s; meanwhile "
                "another client's \"NewChat\" waited %.2f s at worst (%d sent one after another)\n",
                bulkTexts, rows, stored, bulkWaited, otherWorst, otherSent);
    std::fflush(stdout);
    server.stop();
    std::filesystem::remove_all(folder);
    // A reply short of the bulk was quicker for the texts it left out.
    return rows == static_cast<std::size_t>(bulkTexts) ? bulkWaited : -1;
}

// True when the goal was met.
bool bulks() {
    const auto empty = bulk(0);
    const auto full = bulk(40000);
    const bool met = empty > 0 && full > 0 && full / empty <= 1.3;
    std::printf("the bulk into 40000 stored texts took %.2fx as long as into none (goal: at most 1.3x) %s\n",
                full / empty, verdict(met));
    return met;
}

// A download that reads a few KB at a time, through a small receive buffer, until the server ends it.
void slowDownload(std::uint16_t port, const std::string& name, const std::atomic<bool>& stop) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    const int small = 16 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET /files/" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        while (!stop && ::recv(fd, buffer, sizeof buffer, 0) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(fd);
}

struct LogSizes {
    double last = 0;
    double largest = 0;
    // False when a text went unacknowledged: the run wrote less than its seconds' worth.
    bool complete = true;
};

// The log's size at the end of `seconds` of texts, and at its largest, with slow downloads or without.
LogSizes logUnderWrites(int seconds, bool slowReaders) {
    const auto folder = scratchFolder("wal-bench");
    ServerConfig config;
    config.dataDirectory = folder.string();
    config.agentEnabled = false;
    ChatServer server(config);
    const auto port = server.start(0);
    if (!port) std::exit(1);
    std::vector<std::uint8_t> bytes(std::size_t(4) << 20, 7);
    const auto stored = server.state().storeFiles({{.bytes = std::move(bytes), .contentType = "application/pdf", .originalName = "f.pdf"}});
    if (!stored) std::exit(1);
    const auto name = stored->front().storedName;
    // The upload went through the log: it is copied back and the log emptied, so that only the texts count.
    sqlite3* db = nullptr;
    if (sqlite3_open((folder / ChatStore::fileName).c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::exit(1);
    }
    sqlite3_close(db);
    const auto log = folder / (std::string(ChatStore::fileName) + "-wal");
    const auto logMiB = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(log, error);
        return error ? 0.0 : static_cast<double>(size) / (1 << 20);
    };

    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    test::TestHubClient writer(*port, std::chrono::seconds(30));
    if (!writer.connect(tokenFor(*port))) std::exit(1);
    const std::string content(2000, 'w');
    LogSizes sizes;
    int texts = 0;
    const auto started = Clock::now();
    auto nextReader = started;
    auto nextSample = started;
    while (Clock::now() - started < std::chrono::seconds(seconds)) {
        if (slowReaders && Clock::now() >= nextReader) {
            readers.emplace_back(slowDownload, *port, name, std::cref(stop));
            nextReader += std::chrono::milliseconds(seconds * 1000 / 3);
        }
        auto message = text("writer@example.test", ++texts);
        message["message"] = content;
        writer.invoke("NewChat", boost::json::array{message, true});
        if (!writer.waitForCall("NewChatReceiver")) {
            sizes.complete = false;
            break;
        }
        if (Clock::now() >= nextSample) {
            sizes.largest = std::max(sizes.largest, logMiB());
            nextSample += std::chrono::seconds(1);
        }
    }
    sizes.last = logMiB();
    sizes.largest = std::max(sizes.largest, sizes.last);
    std::printf("%d s of texts (%d acknowledged) %s: the log at the end %.1f MiB, at its largest %.1f MiB\n",
                seconds, texts, slowReaders ? "with slow downloads" : "alone", sizes.last, sizes.largest);
    std::fflush(stdout);
    stop = true;
    for (auto& reader : readers) reader.join();
    server.stop();
    std::filesystem::remove_all(folder);
    return sizes;
}

// Reads the client's records, letting go of each, until the acknowledgement of its text.
bool acknowledged(test::TestHubClient& client) {
    while (const auto record = client.next(std::chrono::seconds(60))) {
        const auto* target = record->if_contains("target");
        if (target && target->is_string() && target->get_string() == "NewChatReceiver") return true;
    }
    return false;
}

// Six connections of a customer stall while another sends 300 texts of 900 KB: the server's resident memory.
// True when its peak is within the goal.
bool stalledSends() {
    constexpr int stalledConnections = 6;
    constexpr int texts = 300;
    constexpr double goalMB = 400;
    const auto folder = scratchFolder("sends-bench");
    auto program = startProgram(folder);
    bool met = false;
    if (program.port != 0) {
        const auto port = static_cast<std::uint16_t>(program.port);
        const auto timeout = std::chrono::seconds(60);
        const std::string email = "stalled@example.test";
        // Each joins the customer with a text of its own, has its acknowledgement, and reads nothing more.
        std::vector<std::unique_ptr<test::TestHubClient>> stalled;
        for (int n = 0; n < stalledConnections; ++n) {
            auto client = std::make_unique<test::TestHubClient>(port, timeout);
            if (!client->connect(tokenFor(port))) break;
            client->invoke("NewChat", boost::json::array{text(email, texts + 1 + n), true});
            if (!acknowledged(*client)) break;
            stalled.push_back(std::move(client));
        }
        test::TestHubClient sender(port, timeout);
        int sent = 0;
        if (stalled.size() == stalledConnections && sender.connect(tokenFor(port))) {
            const std::string content(900 * 1024, 't');
            const auto started = Clock::now();
            std::string resident;
            while (sent < texts) {
                auto message = text(email, sent + 1);
                message["message"] = content;
                sender.invoke("NewChat", boost::json::array{message, true});
                if (!acknowledged(sender)) break;
                ++sent;
                if (sent % 50 == 0) resident += " " + std::to_string(static_cast<int>(program.memoryMB("VmRSS")));
            }
            const auto rss = program.memoryMB("VmRSS");
            const auto peak = program.memoryMB("VmHWM");
            met = sent == texts && peak <= goalMB;
            std::printf("%d texts of 900 KB (%d acknowledged, in %.1f s) with %d stalled connections of their "
                        "customer: the server resident at the end %.1f MB, at its peak %.1f MB (goal: at most "
                        "%.0f MB) %s\n",
                        texts, sent, seconds(Clock::now() - started), stalledConnections, rss, peak, goalMB,
                        verdict(met));
            std::printf("  resident after every 50 texts (MB):%s\n", resident.c_str());
        } else {
            std::printf("the hub clients could not connect and join\n");
        }
        std::fflush(stdout);
    }
    stopProgram(program);
    std::filesystem::remove_all(folder);
    return met;
}

// True when the goal was met.
bool logs(int seconds) {
    const auto alone = logUnderWrites(seconds, false);
    const auto withReaders = logUnderWrites(seconds, true);
    const double atEnd = withReaders.last / std::max(alone.last, 0.01);
    const double atLargest = withReaders.largest / std::max(alone.largest, 0.01);
    const bool met = alone.complete && withReaders.complete && atEnd <= 2 && atLargest <= 2;
    std::printf("with slow downloads the log was %.2fx as large at the end and %.2fx at its largest "
                "(goal: at most 2x) %s\n",
                atEnd, atLargest, verdict(met));
    return met;
}

} // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    bool met = true;
    if (only.empty() || only == "startup") met = startup() && met;
    if (only.empty() || only == "bulk") met = bulks() && met;
    if (only.empty() || only == "wal") met = logs(argc > 2 ? std::max(3, std::atoi(argv[2])) : 60) && met;
    if (only.empty() || only == "sends") met = stalledSends() && met;
    return met ? 0 : 1;
}
