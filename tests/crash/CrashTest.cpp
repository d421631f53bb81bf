// The widget in a host process that is killed (SIGKILL) at seeded moments while the customer writes a
// hundred messages, and started again on the same server and documents each time: in the end the server
// has every message once and in order, and the widget's store and screen show each once. See CrashHarness.h
// for how the kills are placed and repeated.

#include "crash/NumberedText.h"
#include "crash/CrashHarness.h"

#include <map>

namespace zorvane::testing {
namespace {

constexpr int messageCount = 100;

// The number in one of the host's texts ("Message 17"); none for any other text.
std::optional<int> numberOf(const std::string& text) { return numberAfter("Message ", text); }

class CrashTest : public HostCrashTest {
  protected:
    void SetUp() override { startServer({}); }

    static constexpr KillSchedule schedule{.kills = 15,
                                           .longestRunBeforeKill = 12,
                                           .longestLandingMicroseconds = 20000,
                                           .maxRuns = 20,
                                           .lineLimit = std::chrono::seconds(40),
                                           .totalLimit = std::chrono::seconds(150)};
};

TEST_F(CrashTest, AHundredMessagesThroughSeededKillsArriveOnceAndInOrderEverywhere) {
    auto arguments = hostArguments(CRASH_HOST_PATH);
    arguments.insert(arguments.end(), {"--count", std::to_string(messageCount)});
    std::vector<std::string> screenRows; // "ID TEXT" as the last run printed them
    ASSERT_NO_FATAL_FAILURE(runThroughKills(arguments, schedule, runSeed(20261213), screenRows));

    // The server: each message once, in the order written.
    const auto customer = server->state().findByEmail(crashCustomerEmail);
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
