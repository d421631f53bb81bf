// The hub client on loopback against one local chat server in this process.
//
// (a) Invoke round trip: sequential "CustomerJoinedFromMobile" invocations, each waiting for its
//     completion, by our client, by the reference JavaScript client (bench/hub-bench.js) and by a bare
//     synchronous Beast WebSocket client that writes one ready-made record and reads the completion (the
//     floor). Goal: ours within 1.5x of the floor and faster than the reference client.
// (b) Server-to-client rate: a burst of "ReceiveMessage" calls pushed to one connection, decoded into
//     records by our client and counted by the reference client's handler. Goal: ours at least 2x.
// Each goal's line ends with "met" or "MISSED" (a figure that could not be measured misses it); the program
// exits non-zero when one is missed.
//
//   hub_bench [round trips, default 5000] [burst size, default 10000]
//
// The reference client is the one pinned in tests/conformance; when its node_modules is missing the
// bench installs it there (`npm ci`) before starting. The reference-client parts are skipped, with a line
// saying so, only without node and npm or when that install fails.

#include "ChatServer.h"

#include "platform/foundation/URL.h"
#include "platform/hub/HubConnection.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/hub/HubConnectionDelegate.h"
#include "platform/json/RecordCoder.h"
#include "platform/runloop/MainLoop.h"
#include "records/RecieveMessage.h"
#include "records/WebResponnse.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that posix_spawn in Child::start can pass this process's environment, PATH
// included, on to node and npm.
extern char** environ;

using namespace zorvane;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Root of the source tree, taken from a macro the build supplies. The conformance directory and
// bench/hub-bench.js are found under it, so the bench can run from any working directory.
const fs::path sourceRoot = ZORVANE_SOURCE_DIR;

// Elapsed steady-clock time in fractional seconds. Both round-trip means divide this by their
// invocation count.
double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// --- plain HTTP and WebSocket on loopback, for the token and the floor ---

std::optional<std::string> httpRequest(std::uint16_t port, http::verb verb, const std::string& target,
                                       const std::string& bearer = {}) {
    // Each call makes one short-lived HTTP/1.1 exchange on its own io_context and socket. A
    // connection failure, a read error and any status other than 200 all come back as nullopt, so
    // callers see only one kind of failure.
    try {
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
        http::request<http::string_body> request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1");
        // The bearer is optional. The token request goes out without one, and negotiate sends the
        // access token.
        if (!bearer.empty()) request.set(http::field::authorization, "Bearer " + bearer);
        // Sets Content-Length, which is 0 for the empty POST to negotiate, so the server knows the
        // request carries no body.
        request.prepare_payload();
        http::write(socket, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        if (response.result() != http::status::ok) return std::nullopt;
        return response.body();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns an empty string on any failure: no HTTP reply, a body that does not decode as
// WebResponnse, or a reply without result. main treats an empty token as fatal.
std::string accessToken(std::uint16_t port, const std::string& channel) {
    const auto body = httpRequest(port, http::verb::get, "/api/ChatHub/GetAccessToken?ChannelId=" + channel);
    if (!body) return {};
    const auto reply = json::decode<WebResponnse>(*body);
    return reply && reply->result ? *reply->result : std::string();
}

// Mean seconds per round trip of the bare client: negotiate, upgrade and handshake first, then `count`
// times one invocation record out and messages in until its completion.
std::optional<double> floorRoundTrip(std::uint16_t port, const std::string& token, const std::string& channel,
                                     int count) {
    try {
        // Negotiate comes first. Its JSON reply carries the connectionToken that the WebSocket
        // upgrade must name in the id query parameter. A reply without that key throws and lands
        // in the catch below.
        const auto negotiated = httpRequest(port, http::verb::post, "/chatHub/negotiate?negotiateVersion=1", token);
        if (!negotiated) return std::nullopt;
        const std::string connectionToken(boost::json::parse(*negotiated).at("connectionToken").as_string());
        asio::io_context io;
        websocket::stream<asio::ip::tcp::socket> ws(io);
        ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
        // Turns off Nagle's algorithm so each small record is sent at once. Otherwise a record
        // could be held back until the previous one is acknowledged, which would inflate the
        // floor.
        ws.next_layer().set_option(asio::ip::tcp::no_delay(true));
        // The decorator adds the bearer header to the upgrade request, so the hub sees the token
        // at upgrade as well as at negotiate.
        ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
            request.set(http::field::authorization, "Bearer " + token);
        }));
        ws.handshake("127.0.0.1:" + std::to_string(port), "/chatHub?id=" + connectionToken);
        ws.text(true);
        // Sends the JSON protocol handshake, version 1, ended by the record separator that the
        // JSON hub protocol puts after every record. The server's reply is read before any
        // invocation goes out.
        ws.write(asio::buffer(std::string("{\"protocol\":\"json\",\"version\":1}\x1e")));
        beast::flat_buffer buffer;
        ws.read(buffer); // the handshake reply
        // Empties the buffer so the next read does not include the handshake reply's bytes.
        buffer.consume(buffer.size());

        // Each record is built as prefix + id + suffix; for example, id 7 gives invocationId "7".
        // The arguments match those oursRoundTrip passes, so both clients make the same server
        // call.
        const std::string prefix = "{\"type\":1,\"invocationId\":\"";
        const std::string suffix = "\",\"target\":\"CustomerJoinedFromMobile\",\"arguments\":[\"" + channel +
                                   "\",0,\"device-token\",5]}\x1e";
        auto once = [&](int id) {
            ws.write(asio::buffer(prefix + std::to_string(id) + suffix));
            // Reads until a completion arrives and discards any other message in between, such as
            // a ping or a pushed call. The text check relies on the server writing "type":3
            // without spaces.
            for (;;) {
                ws.read(buffer);
                const auto text = beast::buffers_to_string(buffer.data());
                buffer.consume(buffer.size());
                if (text.find("\"type\":3") != std::string::npos) return;
            }
        };
        // Up to 200 unmeasured invocations warm up the connection and the server; with a count of
        // 10, the warm-up is 10. Measured ids continue after the warm-up ids, so no invocationId
        // is reused.
        const int warmUp = std::min(200, count);
        for (int i = 0; i < warmUp; ++i) once(i);
        const auto started = SteadyClock::now();
        for (int i = 0; i < count; ++i) once(warmUp + i);
        const double mean = secondsSince(started) / count;
        // Reached only on success. On an exception the stream is destroyed without a close
        // handshake.
        ws.close(websocket::close_code::normal);
        return mean;
    } catch (const std::exception& failure) {
        std::printf("  floor client failed: %s\n", failure.what());
        return std::nullopt;
    }
}

// --- our client ---

class OpenWatcher : public HubConnectionDelegate {
  public:
    // Each callback only records what happened. main polls these fields through MainLoop::runUntil
    // instead of acting inside the callback.
    void connectionDidOpen(HubConnectionInterface&) override { opened = true; }
    void connectionDidFailToOpen(const Error& error) override { failure = error.message; }
    void connectionDidClose(const std::optional<Error>&) override { closed = true; }
    void connectionWillReconnect(const Error&) override {}
    void connectionDidReconnect() override {}
    bool opened = false;
    bool closed = false;
    std::optional<std::string> failure;
};

// Runs the same sequence as the floor, but through HubConnection. Each invocation's completion
// starts the next one, so only one is outstanding at a time, and runUntil drives the main loop
// until the target count is reached.
std::optional<double> oursRoundTrip(HubConnection& connection, const std::string& channel, int count) {
    auto& loop = MainLoop::shared();
    int completed = 0;
    int failed = 0;
    int target = 0;
    // next calls itself from inside each completion, through the std::function captured by
    // reference.
    std::function<void()> next = [&] {
        connection.invoke("CustomerJoinedFromMobile", channel, 0, std::string("device-token"), 5,
                          HubConnection::InvocationCompletion([&](Result<boost::json::value> result) {
                              if (!result) ++failed;
                              // A failed completion still counts toward the target, so a failing
                              // call does not stall the sequence. Failures show up only through
                              // failed.
                              if (++completed < target) next();
                          }));
    };
    auto run = [&](int n) {
        completed = 0;
        target = n;
        next();
        // Returns false when the target is not reached within 120 s, which turns the whole
        // measurement into nullopt.
        return loop.runUntil([&] { return completed >= target; }, 120.0);
    };
    if (!run(std::min(200, count))) return std::nullopt;
    const auto started = SteadyClock::now();
    // failed is not cleared after the warm-up, so a failure in either run gives no figure.
    if (!run(count) || failed) return std::nullopt;
    return secondsSince(started) / count;
}

// Counts the "ReceiveMessage" calls of our client; registered once, reset for each burst.
struct BurstCounter {
    // expected and received are reset for each burst. first and last keep their previous values
    // until they are overwritten.
    int expected = 0;
    int received = 0;
    SteadyClock::time_point first;
    SteadyClock::time_point last;

    void reset(int count) {
        expected = count;
        received = 0;
    }
    void onMessage(const RecieveMessage& decoded) {
        // The clock starts at the first call of a burst, even if that call's record has no id.
        if (received == 0) first = SteadyClock::now();
        // Only records that decoded with an id count toward the burst; sampleMessage always sets
        // one.
        if (!decoded.id) return;
        // last is taken exactly when the expected count is reached, not on any later call.
        if (++received == expected) last = SteadyClock::now();
    }
};

// Messages per second between the first and the last of a burst of `count`.
std::optional<double> oursBurstRate(chatserver::ChatServer& server, BurstCounter& counter,
                                    const boost::json::value& message, int count, std::size_t recordsPerMessage) {
    counter.reset(count);
    // The counter is reset before the push so the burst's first call sets first. Any return value
    // other than 1 from pushHubBurst gives no figure.
    if (server.pushHubBurst("ReceiveMessage", message, static_cast<std::size_t>(count), recordsPerMessage) != 1)
        return std::nullopt;
    if (!MainLoop::shared().runUntil([&] { return counter.received >= count; }, 120.0)) return std::nullopt;
    // A burst of count calls spans count - 1 intervals. For example, 10000 calls with 0.5 s from
    // first to last give 9999 / 0.5 = 19998 calls per second.
    return (count - 1) / std::chrono::duration<double>(counter.last - counter.first).count();
}

// --- the reference client, as a child process ---

std::optional<fs::path> findProgram(const std::string& name) {
    // Searches the PATH entries in order and returns the first executable match; an empty entry
    // means the current directory. posix_spawn does not search PATH, so Child needs the full path
    // returned here.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const auto candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// A child with its output in a file; killed if it outlives its limit.
class Child {
  public:
    bool start(const std::vector<std::string>& argv) {
        // mkstemp replaces the Xs and creates the file. Its path is kept so that finish can read
        // the file and then remove it.
        char name[] = "/tmp/zorvane-hub-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) return false;
        outputPath_ = name;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdout and stderr both go to the same file, so the output parsed later holds the result
        // lines and any error text together. stdin is /dev/null, so the child never waits on the
        // terminal.
        posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fd);
        // A pid_ of zero means there is no child. finish then skips waiting but still reads and
        // removes the output file.
        if (spawned != 0) pid_ = 0;
        return spawned == 0;
    }

    // Waits for the exit; kills the child at the limit. The child's output.
    std::string finish(std::chrono::seconds limit) {
        // Polls every 10 ms instead of blocking, so the deadline can be enforced. After a kill, a
        // blocking wait reaps the child so no zombie is left. Later calls find pid_ zero and an
        // empty path, and return an empty string.
        if (pid_ > 0) {
            const auto deadline = SteadyClock::now() + limit;
            int status = 0;
            while (::waitpid(pid_, &status, WNOHANG) != pid_) {
                if (SteadyClock::now() >= deadline) {
                    std::printf("  the reference client did not finish within %lld s; stopped it\n",
                                static_cast<long long>(limit.count()));
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
            pid_ = 0;
        }
        std::ifstream in(outputPath_);
        std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!outputPath_.empty()) ::unlink(outputPath_.c_str());
        outputPath_.clear();
        return output;
    }

    // With a limit of zero the deadline has already passed. A child still running when its Child
    // is destroyed is therefore killed at once, with the message printed; a child that has already
    // exited is only reaped.
    ~Child() { finish(0s); }

  private:
    pid_t pid_ = 0;
    std::string outputPath_;
};

// The reference client as the lock file pins it, installed by `npm ci` when it is not there yet. Whether
// it is there now; otherwise why not.
std::optional<std::string> ensureReferenceClient(const std::optional<fs::path>& node) {
    // Returns nullopt when the client is usable and the reason otherwise, so the optional is set
    // on failure. Success after npm ci is judged by whether the signalr package directory exists,
    // not by npm's exit status.
    const auto conformance = sourceRoot / "tests" / "conformance";
    // Without node the client could not run anyway, so npm is not looked for.
    if (!node) return "node is not on the PATH";
    if (fs::exists(conformance / "node_modules" / "@microsoft" / "signalr")) return std::nullopt;
    const auto npm = findProgram("npm");
    if (!npm) return "tests/conformance/node_modules is missing and npm is not on the PATH";
    std::printf("installing the reference client (npm ci in %s)\n", conformance.c_str());
    Child child;
    if (!child.start({npm->string(), "ci", "--prefix", conformance.string(), "--no-audit", "--no-fund",
                      "--loglevel=error"}))
        return "npm could not be started";
    // Allows the install up to 300 s. Its output is kept only to explain a failure.
    const auto output = child.finish(300s);
    if (fs::exists(conformance / "node_modules" / "@microsoft" / "signalr")) return std::nullopt;
    return "npm ci in tests/conformance failed:\n" + output;
}

// The number after `key` on a line of the output.
std::optional<double> valueAfter(const std::string& output, const std::string& key) {
    // Uses the first line that starts with the key and a space; for example, "mean_us 84.2" gives
    // 84.2. Text after the key that is not a number parses as 0.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + " ", 0) == 0) return std::strtod(line.c_str() + key.size() + 1, nullptr);
    }
    return std::nullopt;
}

void printFailure(const std::string& what, const std::string& output) {
    std::printf("  %s failed; its output:\n%s\n", what.c_str(), output.c_str());
}

std::string ratio(std::optional<double> a, std::optional<double> b) {
    // Returns n/a when either figure is missing or the divisor is zero. Otherwise it gives a over
    // b with two decimals; for example, 60 us over 40 us gives "1.50x".
    if (!a || !b || *b == 0) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", *a / *b);
    return text;
}

// An agent's message as the server pushes it on "ReceiveMessage".
boost::json::value sampleMessage() {
    // The id is set so that every decoded record passes BurstCounter's check. The other fields
    // give each record a realistic size and a mix of value types to decode.
    return boost::json::object{
        {"id", 424242},
        {"customerId", 4711},
        {"agentId", 12},
        {"groupId", 7},
        {"groupName", "Support"},
        {"sender", "Agent Smith"},
        {"receiver", "Mina Okafor"},
        {"customerName", "Mina Okafor"},
        {"content", "Thanks for waiting. Your parcel left the warehouse this morning and arrives tomorrow."},
        {"type", "text"},
        {"timestamp", "2024-03-01T10:00:05"},
        {"conversationUid", "4f1d2a7e-9b3c-4e58-8a61-2c7d9e0b5f13"},
        {"isFromWidget", false},
        {"isSeen", false},
        {"isPrivate", false},
        {"source", "Mobile_IOS"},
        {"voiceDuration", ""},
        {"files", boost::json::array()}};
}

} // namespace

int main(int argc, char** argv) {
    // Arguments below 10, and arguments that are not numbers (atoi gives 0), become 10. This keeps
    // the warm-up and the count - 1 in the burst rate meaningful.
    const int roundTrips = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
    const int burst = argc > 2 ? std::max(10, std::atoi(argv[2])) : 10000;

    chatserver::ServerConfig config;
    config.agentEnabled = false;
    // 1 << 30 is 1073741824 bytes, room for a whole burst of records.
    config.hubMaxQueuedBytes = std::size_t(1) << 30; // the burst is queued at once
    chatserver::ChatServer server(config);
    // Port 0 lets the system choose a free port, and the bound port is returned.
    const auto bound = server.start(0);
    if (!bound) {
        std::printf("cannot start the chat server: %s\n", bound.error().message.c_str());
        return 1;
    }
    const auto port = *bound;
    // The first channel of the server's standard seed, used for the token and for every
    // invocation.
    const std::string channel = chatserver::ChatSeed::standard().channels.front();
    const std::string token = accessToken(port, channel);
    if (token.empty()) {
        std::printf("no access token from the chat server\n");
        return 1;
    }

    const auto node = findProgram("node");
    const auto script = sourceRoot / "bench" / "hub-bench.js";
    const auto missingReference = ensureReferenceClient(node);
    const bool haveReference = !missingReference;
    if (missingReference) std::printf("SKIPPING the reference client: %s\n", missingReference->c_str());

    auto watcher = std::make_shared<OpenWatcher>();
    // Our client reaches the hub under the server's base URL and supplies the same access token
    // for negotiate and for the upgrade.
    auto connection = HubConnectionBuilder(*URL::make(server.baseUrl() + "chatHub"))
                          .withLogging(HubLogLevel::warning)
                          .withHttpConnectionOptions([token](HttpConnectionOptions& options) {
                              options.accessTokenProvider = [token] { return token; };
                          })
                          .withDelegate(watcher)
                          .build();
    BurstCounter counter;
    // Registered once, before start. The counter is captured by reference, and oursBurstRate
    // resets it for each burst.
    connection->on<RecieveMessage>("ReceiveMessage", [&counter](RecieveMessage decoded) { counter.onMessage(decoded); });
    connection->start();
    // Waits up to 10 s for the connection to open or fail. A timeout leaves both fields unset and
    // is reported as "timed out".
    MainLoop::shared().runUntil([&] { return watcher->opened || watcher->failure; }, 10.0);
    if (!watcher->opened) {
        std::printf("our client did not open: %s\n", watcher->failure.value_or("timed out").c_str());
        server.stop();
        return 1;
    }

    bool goalsMet = true;
    // Folds every goal into goalsMet, so a single miss makes the exit status 1. The returned text
    // is printed on that goal's line.
    const auto verdict = [&](bool met) {
        goalsMet = goalsMet && met;
        return met ? "met" : "MISSED";
    };

    // (a) invoke round trip
    std::printf("(a) invoke round trip, %d sequential invocations with completion, loopback\n", roundTrips);
    const auto ours = oursRoundTrip(*connection, channel, roundTrips);
    // Ours runs first, while only our connection is open. The floor then opens a second connection
    // of its own.
    const auto floor = floorRoundTrip(port, token, channel, roundTrips);
    std::optional<double> reference;
    if (haveReference) {
        Child child;
        if (child.start({node->string(), script.string(), "invoke", server.baseUrl(), channel, std::to_string(roundTrips)})) {
            const auto output = child.finish(120s);
            // The reference script prints its mean in microseconds. It is converted to seconds to
            // match the other two figures.
            if (const auto mean = valueAfter(output, "mean_us")) {
                reference = *mean / 1e6;
            } else {
                printFailure("the reference client", output);
            }
        }
    }
    // Converts seconds to microseconds with one decimal; for example, 0.0000842 s gives "84.2 us".
    auto micro = [](std::optional<double> seconds) {
        if (!seconds) return std::string("n/a");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f us", *seconds * 1e6);
        return std::string(text);
    };
    std::printf("  ours       %s\n  floor      %s  (bare Beast WebSocket, one record out, completion in)\n",
                micro(ours).c_str(), micro(floor).c_str());
    if (haveReference) std::printf("  reference  %s  (@microsoft/signalr on Node.js)\n", micro(reference).c_str());
    else std::printf("  reference  skipped\n");
    std::printf("  ours / floor      %s  (goal <= 1.5x) %s\n", ratio(ours, floor).c_str(),
                verdict(ours && floor && *ours <= 1.5 * *floor));
    if (haveReference)
        std::printf("  reference / ours  %s  (goal > 1x) %s\n", ratio(reference, ours).c_str(),
                    verdict(reference && ours && *ours > 0 && *reference > *ours));

    // (b) server-to-client burst
    const auto message = sampleMessage();
    // The burst runs twice: first with one record per WebSocket message, then with 32 records
    // batched into each message.
    for (const std::size_t perMessage : {std::size_t{1}, std::size_t{32}}) {
        std::printf("(b) %d server-to-client \"ReceiveMessage\" calls, %zu record%s per WebSocket message\n", burst,
                    perMessage, perMessage == 1 ? "" : "s");
        // The previous pass stopped our client so that the reference client would be the only
        // connection, so it is started again here.
        if (connection->state() != HubConnectionState::connected) {
            connection->start();
            MainLoop::shared().runUntil([&] { return connection->state() == HubConnectionState::connected; }, 10.0);
        }
        const auto oursRate = oursBurstRate(server, counter, message, burst, perMessage);
        // Our client disconnects before the reference client starts. Waiting for zero connections
        // ensures the burst below reaches only the child.
        connection->stop();
        MainLoop::shared().runUntil([&] { return server.hubConnectionCount() == 0; }, 10.0);

        std::optional<double> referenceRate;
        if (haveReference) {
            Child child;
            if (child.start({node->string(), script.string(), "burst", server.baseUrl(), channel, std::to_string(burst)})) {
                // Gives the child up to 20 s to connect. The burst is pushed only when exactly one
                // connection is present; otherwise nothing is pushed.
                const auto deadline = SteadyClock::now() + 20s;
                while (server.hubConnectionCount() == 0 && SteadyClock::now() < deadline) std::this_thread::sleep_for(5ms);
                if (server.hubConnectionCount() == 1) {
                    server.pushHubBurst("ReceiveMessage", message, static_cast<std::size_t>(burst), perMessage);
                }
                const auto output = child.finish(120s);
                referenceRate = valueAfter(output, "rate");
                if (!referenceRate) printFailure("the reference client", output);
            }
            // Waits for the child's connection to close before the next pass, whose burst must go
            // to our client alone.
            MainLoop::shared().runUntil([&] { return server.hubConnectionCount() == 0; }, 10.0);
        }
        auto rate = [](std::optional<double> perSecond) {
            if (!perSecond) return std::string("n/a");
            char text[48];
            std::snprintf(text, sizeof text, "%.0f calls/s", *perSecond);
            return std::string(text);
        };
        std::printf("  ours       %s  (decoded into RecieveMessage records)\n", rate(oursRate).c_str());
        if (haveReference) {
            std::printf("  reference  %s\n", rate(referenceRate).c_str());
            // Ours must reach at least twice the reference rate: 9000 calls/s from the reference
            // requires 18000 from ours.
            const bool twice = oursRate && referenceRate && *referenceRate > 0 && *oursRate >= 2 * *referenceRate;
            std::printf("  ours / reference  %s  (goal >= 2x) %s\n", ratio(oursRate, referenceRate).c_str(),
                        verdict(twice));
        } else {
            std::printf("  reference  skipped\n");
        }
    }

    // Our client is released while the server still runs. runUntilIdle then drains what is pending
    // on the main loop before the server stops.
    connection.reset();
    MainLoop::shared().runUntilIdle();
    server.stop();
    return goalsMet ? 0 : 1;
}
