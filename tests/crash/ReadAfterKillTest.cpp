// A text whose process is killed after it was sent, and which the agent reads on the next run: that run shows
// its rows from the store, and the receipt must change the text's read state only. The run after it shows
// the conversation in the store's order, which is the server's, the text in its place rather than above
// older messages.

#include "crash/CrashHarness.h"

#include <functional>

namespace zorvane::testing {
namespace {

class ReadAfterKillTest : public HostCrashTest {
  protected:
    void SetUp() override { startServer({}); }

    // Runs the text host writing "Message 1" .. "Message <count>"; `onLine` sees each progress line and says
    // whether the host is killed there. The "row" lines of a run that ends with "done".
    std::vector<std::string> runHost(int count, const std::function<bool(const std::string&)>& onLine) {
        auto arguments = hostArguments(CRASH_HOST_PATH);
        arguments.insert(arguments.end(), {"--count", std::to_string(count)});
        const auto errors = scratch.file("host-stderr.log");
        HostProcess host(arguments, errors);
        EXPECT_TRUE(host.started());
        std::vector<std::string> rows;
        const auto giveUpAt = CrashClock::now() + std::chrono::seconds(60);
        while (const auto line = host.nextLine(giveUpAt)) {
            transcript.push_back("count " + std::to_string(count) + ": " + *line);
            if (line->starts_with("row ")) rows.push_back(line->substr(4));
            if (onLine(*line)) {
                host.kill();
                transcript.push_back("killed");
                return {};
            }
            if (*line == "done") {
                const int status = host.exitStatus();
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tail(errors, 40);
                return rows;
            }
        }
        ADD_FAILURE() << "the host stalled or ended early\n" << tail(errors, 40);
        return {};
    }

    std::string conversationUid() {
        const auto customer = server->state().findByEmail(crashCustomerEmail);
        return customer ? customer->conversationUid : std::string();
    }
};

TEST_F(ReadAfterKillTest, ATextReadOnTheRunAfterItsProcessWasKilledKeepsItsPlaceOnTheNextRun) {
    const auto never = [](const std::string&) { return false; };
    // Message 1 delivered and read.
    ASSERT_FALSE(runHost(1, never).empty());
    ASSERT_TRUE(server->injectReadReceipts(conversationUid()).ok());
    // Message 2 delivered, and the process killed before the agent has read it.
    runHost(2, [](const std::string& line) { return line == "acked 2"; });
    ASSERT_FALSE(HasFailure());

    // The next run reads its rows from the store; the agent's receipt for message 2 reaches it before the
    // answer to message 3, which waits on the server meanwhile: sent live, or in the flush that follows the
    // join when the join is answered after the typing.
    server->state().messageFaults().hold("NewChat");
    server->state().messageFaults().hold("BulkNewChat");
    runHost(3, [&](const std::string& line) {
        if (line == "typed 3") {
            EXPECT_TRUE(server->injectReadReceipts(conversationUid()).ok());
            server->hub().releaseHeld("NewChat");
            server->hub().releaseHeld("BulkNewChat");
        }
        return false;
    });
    ASSERT_FALSE(HasFailure());
    const auto read = server->state().messagesAfter(conversationUid(), 0);
    ASSERT_EQ(read.size(), 3u);
    for (const auto& message : read) EXPECT_EQ(message.isSeen, message.content != "Message 3") << *message.content;

    // The run after it shows the rows newest first, in the server's order.
    const auto shown = runHost(3, never);
    std::vector<std::string> expected;
    for (auto message = read.rbegin(); message != read.rend(); ++message)
        expected.push_back(std::to_string(message->id) + " " + message->content.value_or(""));
    EXPECT_EQ(shown, expected);
    const auto stored = readStore((documents / "Kestrune.db").string());
    EXPECT_EQ(stored.rows.size(), 3u);
    EXPECT_EQ(stored.queued, 0);
}

} // namespace
} // namespace zorvane::testing
