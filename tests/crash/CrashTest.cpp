// The widget in a host process that is killed (SIGKILL) at seeded moments while the customer writes a
// hundred messages, and started again on the same server and documents each time: in the end the server
// has every message once and in order, and the widget's store and screen show each once. The moments are
// counted in the host's progress lines, so a seed replays the same kill points in the host's work; every
// wait is on the host's output with a time limit, and the whole run has one. CRASH_SEED=n runs another
// seed; CRASH_TRANSCRIPT=1 prints the host's progress lines also when the test passes.

#include "ChatServer.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zorvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int messageCount = 100;
constexpr const char* customerEmail = "crash.tester@example.test";
constexpr const char* linePrefix = "host: ";

// The number in one of the host's texts ("Message 17"); none for any other text.
std::optional<int> numberOf(const std::string& text) {
    constexpr std::string_view prefix = "Message ";
    if (!text.starts_with(prefix)) return std::nullopt;
    try {
        std::size_t used = 0;
        const int n = std::stoi(text.substr(prefix.size()), &used);
        return used == text.size() - prefix.size() ? std::optional<int>(n) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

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
    std::optional<std::string> nextLine(Clock::time_point deadline) {
        for (;;) {
            for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.starts_with(linePrefix)) return line.substr(std::string_view(linePrefix).size());
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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
};

// The widget's store, opened read-only after the host is gone: its message rows and its queue's size.
struct StoreContents {
    std::vector<StoredRow> rows;
    int queued = -1;
    std::string error;
};

StoreContents readStore(const std::string& path) {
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
    each("SELECT cid, content FROM CUSTOMERCONVERSATIONS ORDER BY ID", [&](sqlite3_stmt* row) {
        const auto* text = sqlite3_column_text(row, 1);
        contents.rows.push_back({sqlite3_column_int64(row, 0), text ? reinterpret_cast<const char*>(text) : ""});
    });
    each("SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE", [&](sqlite3_stmt* row) { contents.queued = sqlite3_column_int(row, 0); });
    sqlite3_close(database);
    return contents;
}

std::string tail(const std::string& file, std::size_t lines) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::ostringstream out;
    for (auto i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out << "  " << all[i] << '\n';
    return out.str();
}

class CrashTest : public ::testing::Test {
  protected:
    static constexpr std::uint32_t seed = 20261213;
    static constexpr int killCount = 15;
    // Kills land after 1 to this many progress lines of a run.
    static constexpr int longestRunBeforeKill = 12;
    // and then up to this much later, so that they fall anywhere in the host's work between two lines.
    static constexpr int longestLandingMicroseconds = 20000;
    static constexpr int maxRuns = killCount + 5;
    static constexpr auto lineLimit = std::chrono::seconds(40);
    static constexpr auto totalLimit = std::chrono::seconds(150);

    void SetUp() override {
        // The store commits several times per message; on a memory file system (where the machine has one)
        // the run costs what the widget does rather than what the disk does. A killed process leaves the
        // same file on either.
        std::error_code error;
        std::string pattern = "/dev/shm/zorvane-crash-XXXXXX";
        if (std::filesystem::is_directory("/dev/shm", error) && ::mkdtemp(pattern.data())) memoryDocuments = pattern;
        documents = memoryDocuments.empty() ? scratch / "documents" : memoryDocuments;

        chatserver::ServerConfig config;
        config.agentEnabled = false; // the conversation is the customer's messages alone
        auto organisation = chatserver::ChatSeed::standard();
        // Open around the clock, no topics: no welcome row and no topics menu between the texts.
        for (int day = 0; day <= 6; ++day)
            organisation.hours.setDay(day, chatserver::BusinessHours::Interval{0, 24 * 60});
        organisation.topics.clear();
        channel = organisation.channels.front();
        server = std::make_unique<chatserver::ChatServer>(config, organisation);
        const auto bound = server->start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
    }
    void TearDown() override {
        if (HasFailure() || std::getenv("CRASH_TRANSCRIPT"))
            for (const auto& line : transcript) std::printf("  %s\n", line.c_str());
        if (server) server->stop();
        std::error_code ignored;
        if (!memoryDocuments.empty()) std::filesystem::remove_all(memoryDocuments, ignored);
    }

    // Where the kills fall: the fixed seed, unless CRASH_SEED names another run to repeat.
    static std::uint32_t runSeed() {
        const char* chosen = std::getenv("CRASH_SEED");
        return chosen ? static_cast<std::uint32_t>(std::strtoul(chosen, nullptr, 10)) : seed;
    }

    std::vector<std::string> hostArguments() const {
        return {CRASH_HOST_PATH, "--server", server->baseUrl(), "--documents", documents.string(),
                "--channel", channel, "--count", std::to_string(messageCount)};
    }

    ScratchDirectory scratch;
    std::filesystem::path memoryDocuments;
    std::filesystem::path documents;
    std::unique_ptr<chatserver::ChatServer> server;
    std::string channel;
    // Every progress line of every run, printed when the test fails.
    std::vector<std::string> transcript;
};

TEST_F(CrashTest, AHundredMessagesThroughSeededKillsArriveOnceAndInOrderEverywhere) {
    std::mt19937 random(runSeed());
    std::uniform_int_distribution<int> linesBeforeKill(1, longestRunBeforeKill);
    std::uniform_int_distribution<int> landing(0, longestLandingMicroseconds);
    const auto startedAt = Clock::now();
    const auto giveUpAt = startedAt + totalLimit;
    const auto errors = scratch.file("host-stderr.log");

    std::vector<std::string> screenRows; // "ID TEXT" as the last run printed them
    bool done = false;
    int kills = 0;
    for (int run = 0; run < maxRuns && !done; ++run) {
        ASSERT_LT(Clock::now(), giveUpAt) << "out of time after " << run << " runs";
        const std::optional<int> killAfter =
            kills < killCount ? std::optional<int>(linesBeforeKill(random)) : std::nullopt;
        HostProcess host(hostArguments(), errors);
        ASSERT_TRUE(host.started()) << "cannot start " << CRASH_HOST_PATH;
        std::vector<std::string> rows;
        bool killed = false;
        for (int lines = 0;;) {
            const auto line = host.nextLine(std::min(giveUpAt, Clock::now() + lineLimit));
            if (!line) break;
            const auto at = std::chrono::duration<double>(Clock::now() - startedAt).count();
            transcript.push_back("run " + std::to_string(run) + " at " + std::to_string(at) + " s: " + *line);
            ASSERT_FALSE(line->starts_with("gave up")) << *line << "\nhost's errors:\n" << tail(errors, 40);
            if (line->starts_with("row ")) rows.push_back(line->substr(4));
            if (*line == "done") {
                done = true;
                screenRows = rows;
            }
            if (!done && killAfter && ++lines == *killAfter) {
                // A little further into what the host does after that line: whatever it writes meanwhile
                // is read, and the kill comes when the wait ends, with or without more output.
                const auto further = host.nextLine(Clock::now() + std::chrono::microseconds(landing(random)));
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
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << tail(errors, 40);
        }
    }
    ASSERT_TRUE(done) << "not done after " << maxRuns << " runs";
    EXPECT_GT(kills, killCount / 2) << "the run ended before most of its kills";

    // The server: each message once, in the order written.
    const auto customer = server->state().findByEmail(customerEmail);
    ASSERT_TRUE(customer);
    std::vector<int> onServer;
    std::map<int, std::int64_t> serverIds;
    for (const auto& message : server->state().messagesAfter(customer->conversationUid, 0)) {
        const auto n = numberOf(message.content.value_or(""));
        ASSERT_TRUE(n) << "unexpected message on the server: " << message.content.value_or("<none>");
        onServer.push_back(*n);
        serverIds[*n] = message.id;
    }
    std::vector<int> expected;
    for (int n = 1; n <= messageCount; ++n) expected.push_back(n);
    EXPECT_EQ(onServer, expected);

    // The screen of the last run: each message once, newest first, with the server's id.
    std::vector<std::string> expectedRows;
    for (int n = messageCount; n >= 1; --n) expectedRows.push_back(std::to_string(serverIds[n]) + " Message " + std::to_string(n));
    EXPECT_EQ(screenRows.size(), expectedRows.size());
    // Element by element, so that a difference past the first rows is named.
    for (std::size_t i = 0; i < std::min(screenRows.size(), expectedRows.size()); ++i) {
        if (screenRows[i] == expectedRows[i]) continue;
        ADD_FAILURE() << "row " << i << " shows \"" << screenRows[i] << "\", expected \"" << expectedRows[i]
                      << "\"; the next row shows \"" << (i + 1 < screenRows.size() ? screenRows[i + 1] : "")
                      << "\"; the expected row stands at "
                      << std::distance(screenRows.begin(), std::find(screenRows.begin(), screenRows.end(), expectedRows[i]));
        break;
    }

    // The store: one row per message with the server's id, nothing left queued.
    const auto stored = readStore((documents / "Kestrune.db").string());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    std::map<int, int> storedCounts;
    for (const auto& row : stored.rows) {
        const auto n = numberOf(row.content);
        ASSERT_TRUE(n) << "unexpected row in the store: " << row.content;
        ++storedCounts[*n];
        EXPECT_EQ(row.id, serverIds[*n]) << "store, message " << *n;
    }
    EXPECT_EQ(stored.rows.size(), static_cast<std::size_t>(messageCount));
    for (int n = 1; n <= messageCount; ++n) EXPECT_EQ(storedCounts[n], 1) << "store, message " << n;
    EXPECT_EQ(stored.queued, 0);
}

} // namespace
} // namespace zorvane::testing
