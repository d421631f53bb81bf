/*
 * Runs an external Node.js conformance script against a live server, and the test passes or fails
 * on the script's exit code. The fixture starts the server with the control routes and the agent
 * on, using short agent delays. The test looks up node on PATH and checks that the SignalR client
 * package is installed under tests/conformance, and skips if either is absent. runBounded spawns
 * the script with stdout and stderr sent to one temporary file, polls until it exits, kills it
 * once the limit passes, and returns the captured output for the failure message.
 */
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child starts with this process's environment.
extern char** environ;

namespace zorvane::chatserver::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// tests/conformance, found from this file's own place in the source tree.
fs::path conformanceDir() { return fs::path(ZORVANE_SOURCE_DIR) / "tests" / "conformance"; }

// Checks each PATH entry in order and returns the first executable "node". An empty entry, as in
// "a::b", means the current directory, and an unset PATH yields nullopt.
std::optional<fs::path> findNode() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const auto candidate = fs::path(dir.empty() ? "." : dir) / "node";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// finished stays false, and exitCode stays -1, when the spawn failed or the child was killed at
// the deadline.
struct ChildResult {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

// Runs the program with its output in a file, killed when it outlives the time limit.
ChildResult runBounded(const std::vector<std::string>& argv, std::chrono::seconds limit) {
    ChildResult result;
    // mkstemp rewrites the XXXXXX in place, so the array must be writable; the same name is later
    // reopened for reading and then unlinked.
    char outputName[] = "/tmp/zorvane-hub-conformance-XXXXXX";
    const int outputFd = ::mkstemp(outputName);
    if (outputFd < 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outputFd);
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (true) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                result.finished = true;
                // A child ended by a signal reports 128 plus the signal number, so SIGSEGV (11)
                // reads as 139.
                result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // The file is read even after a failed spawn or a kill, so whatever was written still reaches
    // the assertion message.
    std::ifstream output(outputName);
    result.output.assign(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
    ::unlink(outputName);
    return result;
}

class HubConformanceTest : public ServerFixture {
  protected:
    void SetUp() override {
        ServerConfig config;
        config.controlEnabled = true;
        config.agentEnabled = true;
        config.agentReadDelay = 50ms;
        config.agentTypingDelay = 100ms;
        config.agentReplyDelay = 150ms;
        startServer(config);
    }
};

TEST_F(HubConformanceTest, TheReferenceClientTalksToTheHub) {
    const auto node = findNode();
    if (!node) GTEST_SKIP() << "node is not installed; the hub conformance run needs Node.js";
    const auto dir = conformanceDir();
    if (!fs::exists(dir / "node_modules" / "@microsoft" / "signalr")) {
        GTEST_SKIP() << "tests/conformance/node_modules is missing; run `npm install` in " << dir.string();
    }
    const auto run = runBounded({node->string(), (dir / "hub-conformance.js").string(), server->baseUrl()}, 90s);
    ASSERT_TRUE(run.finished) << "the conformance script did not finish within 90 s:\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace
} // namespace zorvane::chatserver::test
