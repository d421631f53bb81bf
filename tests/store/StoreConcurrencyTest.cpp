/*
 * Checks the store under concurrent and interrupted writers. Two threads share one DatabaseChat
 * and save rows at once, and the row counts show that none was lost or doubled. For the crash
 * case, a copy of this test binary is spawned with a filter that runs only the writer test. That
 * copy saves messages with one attachment each and prints each index after its save returns, until
 * the parent kills it with SIGKILL. The parent then requires the file to pass SQLite's integrity
 * check and to hold every reported message, with as many attachment rows as message rows.
 */
#include "store/StoreFixture.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared here for the loop below that copies this process's environment into the child's.
extern char** environ;

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

TEST_F(StoreTest, TwoThreadsWritingAtOnceLoseNothing) {
    constexpr int perThread = 150;
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < perThread; ++i) {
            store->saveChatIntoData(false, 1, message(0, prefix + std::to_string(i), prefix));
            store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = prefix + std::to_string(i)});
        }
    };
    std::thread mainLoop(writer, "main-");
    std::thread serialQueue(writer, "queue-");
    mainLoop.join();
    serialQueue.join();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), 2 * perThread);
    // The prefixes keep the two threads' tempChatIds apart, so 300 distinct ids mean each row is
    // the one its own save made.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT tempChatId) FROM CUSTOMERCONVERSATIONS"), 2 * perThread);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE"), 2 * perThread);
}

TEST_F(StoreTest, TheSameMessageStoredFromTwoThreadsAtOnceIsOneRow) {
    constexpr int messages = 100;
    auto writer = [&] {
        for (int i = 0; i < messages; ++i) {
            store->saveChatIntoData(false, 1, message(0, "T" + std::to_string(i), "same"));
            store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "T" + std::to_string(i)});
        }
    };
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    // Both threads store the same 100 tempChatIds, so expecting 100 rows rather than 200 requires
    // the second save of each id to add no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), messages);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE"), messages);
}

// The writer that the next test kills: stores messages and reports each one once it is committed.
TEST(StoreCrashWriter, WritesUntilKilled) {
    const char* dir = std::getenv("ZORVANE_CRASH_WRITER_DIR");
    // The variable is set only by the crash test below, so a normal run skips this writer.
    if (!dir) GTEST_SKIP() << "runs only as the child of the crash test";
    // A process of its own, killed mid-write: nothing to put back.
    FileManager::defaultManager().setDocumentsRoot(std::filesystem::path(dir));
    DatabaseChat store;
    store.CreateChatDatabase();
    for (int i = 1; i <= 100000; ++i) {
        auto m = StoreTest::message(i, "T" + std::to_string(i), std::string(200, 'x'));
        m.files = std::vector<FileDataModel>{FileDataModel{.url = "u"}};
        m.type = "file";
        store.saveChatIntoData(false, 1, m);
        // The index is written unbuffered, straight to the descriptor, after saveChatIntoData has
        // returned, so each number the parent reads names a finished save; a failed write ends the
        // loop.
        const std::string line = std::to_string(i) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return;
    }
}

TEST_F(StoreTest, AWriterKilledMidWriteLeavesEveryCommittedRow) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string env = "ZORVANE_CRASH_WRITER_DIR=" + dir.path().string();
    // The writer's directory variable comes first; the parent's own variables follow it.
    std::vector<std::string> envStrings{env};
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child is this same binary, found through /proc/self/exe, with a filter that selects only
    // the writer test.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=StoreCrashWriter.WritesUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // Kill the writer once it has committed a good number of messages, most likely in the middle of the next.
    long committed = 0;
    std::string pending;
    pollfd pfd{out[0], POLLIN, 0};
    // Reads until 300 messages are reported, the pipe ends, or 20 seconds pass with nothing to
    // read. A line can be split across reads, so bytes gather in pending and only complete lines
    // are parsed.
    while (committed < 300 && ::poll(&pfd, 1, 20000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            // gtest's own output shares the child's stdout, so only lines that begin with a digit
            // are taken as indices; each holds the latest saved message.
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) committed = std::stol(line);
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    // Fails when the loop ended early, for example when the child exited or the pipe stayed quiet
    // for 20 seconds.
    ASSERT_GE(committed, 300);

    auto db = inspect();
    auto check = db->executeQuery("PRAGMA integrity_check");
    ASSERT_TRUE(check.ok());
    ASSERT_TRUE(check->next());
    EXPECT_EQ(check->string(0), "ok");
    check->close();
    // At least, not exactly: a message saved after the last line read, or whose line was never
    // read, may be in the file too.
    EXPECT_GE(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), committed);
    // A message and its attachment are committed together or not at all.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONFILES"));
}

} // namespace
