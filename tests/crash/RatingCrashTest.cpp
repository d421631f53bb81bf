// The widget in a host process that rates resolutions through the rating card and is killed (SIGKILL) at
// seeded moments while it asks for them, rates them and sends the ratings, and started again on the same
// server and documents each time. A rating given is never lost: every opening after it draws its stars, and
// in the end the server, the store and the screen hold the same resolution rows with the same ratings, with
// nothing pending and no row of the customer's left without the server's id. See CrashHarness.h for how the
// kills are placed and repeated.

#include "crash/CrashHarness.h"

#include <map>
#include <set>

namespace zorvane::testing {
namespace {

constexpr int ratingCount = 6;

class RatingCrashTest : public HostCrashTest {
  protected:
    void SetUp() override {
        using namespace std::chrono_literals;
        chatserver::ServerConfig config;
        // The agent resolves the conversation when the customer writes "resolve".
        config.agentReadDelay = 20ms;
        config.agentTypingDelay = 40ms;
        config.agentReplyDelay = 60ms;
        startServer(config, true);
    }

    static constexpr KillSchedule schedule{.kills = 10,
                                           .longestRunBeforeKill = 6,
                                           // the rating's commit and send take milliseconds, the agent's
                                           // resolution a tenth of a second
                                           .longestLandingMicroseconds = 200000,
                                           .shortestLandingMicroseconds = 50,
                                           .maxRuns = 16,
                                           .lineLimit = std::chrono::seconds(40),
                                           .totalLimit = std::chrono::seconds(150)};
};

TEST_F(RatingCrashTest, RatingsGivenThroughSeededKillsReachTheServerAndShowAtEveryOpening) {
    auto arguments = hostArguments(RATING_CRASH_HOST_PATH);
    arguments.insert(arguments.end(), {"--count", std::to_string(ratingCount)});
    std::vector<std::string> screenRows; // "ID STARS FEEDBACK" per resolution row, "-" for others
    ASSERT_NO_FATAL_FAILURE(runThroughKills(arguments, schedule, runSeed(20261214), screenRows));

    // Every opening draws at least the ratings given before it.
    std::set<std::string> given;
    for (const auto& line : transcript) {
        if (const auto at = line.find(": rated "); at != std::string::npos) given.insert(line.substr(at + 8));
        if (const auto at = line.find(": opened rated="); at != std::string::npos) {
            const auto drawn = static_cast<std::size_t>(std::stoul(line.substr(at + 15)));
            EXPECT_GE(drawn, given.size()) << line;
        }
    }
    EXPECT_GE(given.size(), static_cast<std::size_t>(ratingCount) / 2) << "most ratings were given in a run";

    // The server's resolution rows, with their ratings.
    const auto customer = server->state().findByEmail(crashCustomerEmail);
    ASSERT_TRUE(customer);
    std::map<std::int64_t, std::string> onServer; // id -> "STARS FEEDBACK"
    std::set<std::string> serverFeedback;
    for (const auto& message : server->state().messagesAfter(customer->conversationUid, 0)) {
        if (message.type != "system") continue;
        const auto feedback = message.feedback.value_or("");
        onServer[message.id] = std::to_string(message.rating.value_or(0)) + " " + feedback;
        if (!feedback.empty()) EXPECT_TRUE(serverFeedback.insert(feedback).second) << "rated twice: " << feedback;
    }
    for (int n = 1; n <= ratingCount; ++n)
        EXPECT_TRUE(serverFeedback.count("Rating " + std::to_string(n))) << "rating " << n << " not on the server";

    // The screen of the last run: the same resolution rows with the same ratings.
    std::map<std::int64_t, std::string> onScreen;
    for (const auto& row : screenRows) {
        if (row == "-") continue;
        const auto space = row.find(' ');
        onScreen[std::stoll(row.substr(0, space))] = row.substr(space + 1);
    }
    EXPECT_EQ(onScreen, onServer);

    // The store: the same, nothing pending, and every row with the server's id.
    const auto stored = readStore((documents / "Kestrune.db").string());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    std::map<std::int64_t, std::string> inStore;
    for (const auto& row : stored.rows) {
        EXPECT_NE(row.id, 0) << "a row without the server's id: " << row.content;
        EXPECT_FALSE(row.failed) << row.content;
        if (row.type == "system") inStore[row.id] = std::to_string(row.rating) + " " + row.feedback;
    }
    EXPECT_EQ(inStore, onServer);
    EXPECT_EQ(stored.queued, 0);
    EXPECT_EQ(stored.pendingRatings, 0);
}

} // namespace
} // namespace zorvane::testing
