#include "HubNegotiations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::chatserver::test {
namespace {

using namespace std::chrono_literals;

// A table of 4 in all and 2 per token; a connection token lives 30 s, and 5 s of it is safe from others.
class HubNegotiationsTest : public ::testing::Test {
  protected:
    HubNegotiations::Clock::time_point now{};
    HubNegotiations table{4, 2, 30s, 5s, [this] { return now; }};

    std::string issue(const std::string& accessToken) {
        const auto outcome = table.issue(accessToken);
        EXPECT_TRUE(outcome.issued) << accessToken;
        return outcome.issued ? outcome.issued->connectionToken : std::string();
    }
};

TEST_F(HubNegotiationsTest, PendingConnectionsExpirePerTokenAndInAll) {
    // Past its share a token gives up its own oldest, never another's.
    const auto other = issue("other");
    now += 1s;
    const auto first = issue("looping");
    issue("looping");
    issue("looping");
    EXPECT_FALSE(table.claim(first, "looping"));
    EXPECT_EQ(table.size(), 3u);

    // Full, and every entry within its grace: the newcomer is refused, nothing is taken.
    now += 1s;
    issue("third");
    EXPECT_TRUE(table.issue("fourth").full);
    EXPECT_EQ(table.size(), 4u);
    // Past the grace the oldest of all gives way to the newcomer.
    now += 4s;
    const auto fourth = issue("fourth");
    EXPECT_FALSE(table.claim(other, "other"));
    EXPECT_EQ(table.size(), 4u);

    // A connection token is good once, for its own access token, within its lifetime.
    EXPECT_FALSE(table.claim(fourth, "third"));
    EXPECT_TRUE(table.claim(fourth, "fourth"));
    EXPECT_FALSE(table.claim(fourth, "fourth"));
    now += 31s;
    EXPECT_EQ(table.issue("late").issued.has_value(), true);
    EXPECT_EQ(table.size(), 1u); // the rest expired
}

} // namespace
} // namespace zorvane::chatserver::test
