#pragma once

// What the crash tests share: a host program run on a pipe and killed (SIGKILL), the widget's store read
// after it is gone, and a fixture that starts the local chat server and runs the host again and again on the
// same documents directory, killing it at seeded moments, until a run ends by itself with "done". The moments
// are counted in the host's progress lines, so a seed replays the same kill points in the host's work; every
// wait is on the host's output with a time limit, and the whole run has one. CRASH_SEED=n runs another seed;
// CRASH_TRANSCRIPT=1 prints the host's progress lines also when the test passes.

#include "ChatServer.h"
#include "crash/CrashHostPaths.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zorvane::testing {

using CrashClock = std::chrono::steady_clock;

inline constexpr const char* crashCustomerEmail = "crash.tester@example.test";

// One run of the host: its standard output on a pipe, its standard error in a file.
class HostProcess {
  public:
    HostProcess(const std::vector<std::string>& arguments, const std::string& errorFile) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~HostProcess() {
        kill();
        if (out_ >= 0) ::close(out_);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const { return pid_ > 0 && out_ >= 0; }

    // The next line the host wrote with the progress prefix (without it); none at its end or when
    // nothing came by `deadline`.
    std::optional<std::string> nextLine(CrashClock::time_point deadline) {
        constexpr std::string_view linePrefix = "host: ";
        for (;;) {
            for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.starts_with(linePrefix)) return line.substr(linePrefix.size());
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CrashClock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd descriptor{out_, POLLIN, 0};
            const int ready = ::poll(&descriptor, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            char chunk[4096];
            const auto got = ::read(out_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // A command to the host, as a signal it handles.
    void signal(int number) {
        if (pid_ > 0) ::kill(pid_, number);
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        exitStatus();
    }

    // Waits for the host's end; its wait status.
    int exitStatus() {
        if (pid_ > 0) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    std::string buffer_;
};

struct StoredRow {
    std::int64_t id = 0;
    std::string content;
    bool failed = false;
    std::string type;
    std::int64_t rating = 0;
    std::string feedback;
};

// The widget's store, opened read-only after the host is gone: its message rows, the size of its queue and
// the uploads it holds as under way.
struct StoreContents {
    std::vector<StoredRow> rows;
    int queued = -1;
    int uploadsInFlight = -1;
    int pendingRatings = -1;
    std::string error;
};

inline StoreContents readStore(const std::string& path) {
    StoreContents contents;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        contents.error = database ? sqlite3_errmsg(database) : "cannot open";
        sqlite3_close(database);
        return contents;
    }
    auto each = [&](const char* sql, auto&& onRow) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
            contents.error = sqlite3_errmsg(database);
            return;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) onRow(statement);
        sqlite3_finalize(statement);
    };
    const auto text = [](sqlite3_stmt* row, int column) {
        const auto* value = sqlite3_column_text(row, column);
        return std::string(value ? reinterpret_cast<const char*>(value) : "");
    };
    each("SELECT cid, content, isFailed, type, rating, feedback FROM CUSTOMERCONVERSATIONS ORDER BY ID",
         [&](sqlite3_stmt* row) {
             contents.rows.push_back({sqlite3_column_int64(row, 0), text(row, 1), sqlite3_column_int(row, 2) != 0,
                                      text(row, 3), sqlite3_column_int64(row, 4), text(row, 5)});
         });
    each("SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE", [&](sqlite3_stmt* row) { contents.queued = sqlite3_column_int(row, 0); });
    each("SELECT COUNT(*) FROM UPLOADSINFLIGHT",
         [&](sqlite3_stmt* row) { contents.uploadsInFlight = sqlite3_column_int(row, 0); });
    each("SELECT COUNT(*) FROM PENDINGCONVERSATIONFEEDBACK",
         [&](sqlite3_stmt* row) { contents.pendingRatings = sqlite3_column_int(row, 0); });
    sqlite3_close(database);
    return contents;
}

inline std::string tail(const std::string& file, std::size_t lines) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::ostringstream out;
    for (auto i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out << "  " << all[i] << '\n';
    return out.str();
}

// Where and how often a host is killed, and how long it may take.
struct KillSchedule {
    int kills = 0;
    // Kills land after 1 to this many progress lines of a run,
    int longestRunBeforeKill = 1;
    // and then up to this much later (or at the next line, if that comes first), so that they fall anywhere
    // in the host's work between two lines: evenly, or, with a shortest landing, evenly on a log scale from
    // there, so that short steps are hit as often as long ones.
    int longestLandingMicroseconds = 0;
    int shortestLandingMicroseconds = 0;
    int maxRuns = 1;
    std::chrono::seconds lineLimit{40};
    std::chrono::seconds totalLimit{150};
};

class HostCrashTest : public ::testing::Test {
  protected:
    // The server the host talks to, with `config`: its organisation is open around the clock and has no
    // topics, so that no welcome row and no topics menu come between the customer's messages. Its agent
    // answers only `withAgent`.
    void startServer(chatserver::ServerConfig config, bool withAgent = false) {
        // The store commits several times per message; on a memory file system (where the machine has one)
        // the run costs what the widget does rather than what the disk does. A killed process leaves the
        // same file on either.
        std::error_code error;
        std::string pattern = "/dev/shm/zorvane-crash-XXXXXX";
        if (std::filesystem::is_directory("/dev/shm", error) && ::mkdtemp(pattern.data())) memoryDocuments = pattern;
        documents = memoryDocuments.empty() ? scratch / "documents" : memoryDocuments;

        config.agentEnabled = withAgent; // otherwise the conversation is the customer's messages alone
        serverConfig_ = config;
        organisation_ = chatserver::ChatSeed::standard();
        for (int day = 0; day <= 6; ++day)
            organisation_.hours.setDay(day, chatserver::BusinessHours::Interval{0, 24 * 60});
        organisation_.topics.clear();
        channel = organisation_.channels.front();
        server = std::make_unique<chatserver::ChatServer>(config, organisation_);
        const auto bound = server->start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
    }
    // A server with a data folder started again at its address, on what the folder holds now (a state kept
    // from earlier, put back).
    void restartServer(const std::function<void()>& whileStopped) {
        const auto port = server->port();
        server->stop();
        server.reset();
        whileStopped();
        server = std::make_unique<chatserver::ChatServer>(serverConfig_, organisation_);
        const auto bound = server->start(port);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
    }
    void TearDown() override {
        if (HasFailure() || std::getenv("CRASH_TRANSCRIPT"))
            for (const auto& line : transcript) std::printf("  %s\n", line.c_str());
        if (server) server->stop();
        std::error_code ignored;
        if (!memoryDocuments.empty()) std::filesystem::remove_all(memoryDocuments, ignored);
    }

    // Where the kills fall: `fixedSeed`, unless CRASH_SEED names another run to repeat.
    static std::uint32_t runSeed(std::uint32_t fixedSeed) {
        const char* chosen = std::getenv("CRASH_SEED");
        return chosen ? static_cast<std::uint32_t>(std::strtoul(chosen, nullptr, 10)) : fixedSeed;
    }

    // Where hosts reach the server, when not at its own address (a proxy in front of it).
    std::string hostServerUrl;
    // The arguments every host takes: the server, the documents directory and the channel.
    std::vector<std::string> hostArguments(const char* program) const {
        return {program,       "--server",         hostServerUrl.empty() ? server->baseUrl() : hostServerUrl,
                "--documents", documents.string(), "--channel",
                channel};
    }

    // Runs the host `program` once with `kind` for `email` (the crash tests' customer unless another is given),
    // and `more` arguments, handing each progress line to `onLine` with the host, until `onLine` says the run is
    // over; kills it then. The lines are in the transcript.
    void runHostOnce(const char* program, const std::string& kind,
                     const std::function<bool(const std::string&, HostProcess&)>& onLine,
                     const std::string& email = crashCustomerEmail, const std::vector<std::string>& more = {}) {
        auto arguments = hostArguments(program);
        arguments.insert(arguments.end(), {"--email", email, "--kind", kind});
        arguments.insert(arguments.end(), more.begin(), more.end());
        const auto errors = scratch.file("host-stderr.log");
        HostProcess host(arguments, errors);
        ASSERT_TRUE(host.started()) << "cannot start " << arguments.front();
        const auto startedAt = CrashClock::now();
        for (;;) {
            // Each line within its own limit: a command may come only after a long quiet spell.
            const auto line = host.nextLine(CrashClock::now() + std::chrono::seconds(40));
            ASSERT_TRUE(line) << kind << " run stalled or ended early\nhost's errors:\n" << tail(errors, 40);
            // With when it came: a run that waited out a limit shows where.
            const auto at = std::chrono::duration<double>(CrashClock::now() - startedAt).count();
            transcript.push_back(kind + " at " + std::to_string(at) + " s: " + *line);
            ASSERT_FALSE(line->starts_with("gave up")) << *line << "\nhost's errors:\n" << tail(errors, 40);
            if (onLine(*line, host)) break;
        }
        host.kill();
    }

    // Runs the host with `arguments` again and again, each run killed at a moment drawn from `seed` while
    // kills are left, until one ends with "done"; `screenRows` are the "row ..." lines of that run.
    void runThroughKills(const std::vector<std::string>& arguments, const KillSchedule& schedule, std::uint32_t seed,
                         std::vector<std::string>& screenRows) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> linesBeforeKill(1, schedule.longestRunBeforeKill);
        auto landing = [&, even = std::uniform_int_distribution<int>(0, schedule.longestLandingMicroseconds),
                              logarithmic = std::uniform_real_distribution<double>(
                                  std::log(std::max(1, schedule.shortestLandingMicroseconds)),
                                  std::log(std::max(1, schedule.longestLandingMicroseconds)))](auto& source) mutable {
            return schedule.shortestLandingMicroseconds > 0 ? static_cast<int>(std::exp(logarithmic(source)))
                                                            : even(source);
        };
        const auto startedAt = CrashClock::now();
        const auto giveUpAt = startedAt + schedule.totalLimit;
        const auto errors = scratch.file("host-stderr.log");

        bool done = false;
        int kills = 0;
        for (int run = 0; run < schedule.maxRuns && !done; ++run) {
            ASSERT_LT(CrashClock::now(), giveUpAt) << "out of time after " << run << " runs";
            const std::optional<int> killAfter =
                kills < schedule.kills ? std::optional<int>(linesBeforeKill(random)) : std::nullopt;
            HostProcess host(arguments, errors);
            ASSERT_TRUE(host.started()) << "cannot start " << arguments.front();
            std::vector<std::string> rows;
            bool killed = false;
            for (int lines = 0;;) {
                const auto line = host.nextLine(std::min(giveUpAt, CrashClock::now() + schedule.lineLimit));
                if (!line) break;
                const auto at = std::chrono::duration<double>(CrashClock::now() - startedAt).count();
                transcript.push_back("run " + std::to_string(run) + " at " + std::to_string(at) + " s: " + *line);
                ASSERT_FALSE(line->starts_with("gave up")) << *line << "\nhost's errors:\n" << tail(errors, 40);
                ASSERT_FALSE(line->starts_with("lost ")) << "a send the widget had accepted was lost: " << *line;
                if (line->starts_with("row ")) rows.push_back(line->substr(4));
                if (*line == "done") {
                    done = true;
                    screenRows = rows;
                }
                if (!done && killAfter && ++lines == *killAfter) {
                    // A little further into what the host does after that line: whatever it writes meanwhile
                    // is read, and the kill comes when the wait ends, with or without more output.
                    const auto further =
                        host.nextLine(CrashClock::now() + std::chrono::microseconds(landing(random)));
                    if (further) transcript.push_back("run " + std::to_string(run) + ": " + *further);
                    transcript.push_back("run " + std::to_string(run) + ": killed");
                    host.kill();
                    ++kills;
                    killed = true;
                    break;
                }
            }
            if (!killed && !done) {
                host.kill();
                FAIL() << "run " << run << " stalled or ended early\nhost's errors:\n" << tail(errors, 40);
            }
            if (done) {
                const int status = host.exitStatus();
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                            << tail(errors, 40);
            }
        }
        ASSERT_TRUE(done) << "not done after " << schedule.maxRuns << " runs";
        EXPECT_GT(kills, schedule.kills / 2) << "the run ended before most of its kills";
    }

    ScratchDirectory scratch;
    chatserver::ServerConfig serverConfig_;
    chatserver::ChatSeed organisation_;
    std::filesystem::path memoryDocuments;
    std::filesystem::path documents;
    std::unique_ptr<chatserver::ChatServer> server;
    std::string channel;
    // Every progress line of every run, printed when the test fails.
    std::vector<std::string> transcript;
};

} // namespace zorvane::testing
