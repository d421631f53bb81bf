#include "HubNegotiations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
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
    const auto second = issue("looping");
    issue("looping");
    EXPECT_FALSE(table.claim(first, "looping"));
    EXPECT_EQ(table.size(), 3u);

    // Full, and every entry within its grace: the token holding the most gives up its oldest to a
    // newcomer, keeping as many as the newcomer gets...
    now += 1s;
    issue("third");
    issue("fourth");
    EXPECT_FALSE(table.claim(second, "looping"));
    EXPECT_EQ(table.size(), 4u);
    // ...and with one each, the newcomer is refused and nothing is taken.
    EXPECT_TRUE(table.issue("fifth").full);
    EXPECT_EQ(table.size(), 4u);
    // Past the grace the oldest of all gives way to the newcomer.
    now += 4s;
    const auto fifth = issue("fifth");
    EXPECT_FALSE(table.claim(other, "other"));
    EXPECT_EQ(table.size(), 4u);

    // A connection token is good once, for its own access token, within its lifetime.
    EXPECT_FALSE(table.claim(fifth, "third"));
    EXPECT_TRUE(table.claim(fifth, "fifth"));
    EXPECT_FALSE(table.claim(fifth, "fifth"));
    now += 31s;
    EXPECT_EQ(table.issue("late").issued.has_value(), true);
    EXPECT_EQ(table.size(), 1u); // the rest expired
}

TEST(HubNegotiationsFloodTest, ANewClientGetsThroughAFloodFromFewerTokensThanTheTableHolds) {
    struct Case {
        std::size_t tokens;
        int perSecond;
    };
    for (const auto& c : {Case{100, 150}, Case{200, 150}, Case{100, 1000}}) {
        SCOPED_TRACE(std::to_string(c.tokens) + " tokens, " + std::to_string(c.perSecond) + "/s");
        HubNegotiations::Clock::time_point now{};
        HubNegotiations table{256, 4, 30s, 5s, [&] { return now; }};
        // Ten seconds of flood; each second a new client negotiates, and opens its connection a second
        // later, while the flood goes on.
        std::optional<std::pair<std::string, std::string>> waiting; // its access token and connection token
        int opened = 0;
        for (int tick = 1; tick <= 10 * c.perSecond; ++tick) {
            now += std::chrono::microseconds(1'000'000 / c.perSecond);
            table.issue("flood-" + std::to_string(tick % c.tokens));
            if (tick % c.perSecond != 0) continue;
            if (waiting) opened += table.claim(waiting->second, waiting->first) ? 1 : 0;
            const auto client = "client-" + std::to_string(tick);
            const auto outcome = table.issue(client);
            ASSERT_TRUE(outcome.issued) << "refused at " << tick;
            waiting.emplace(client, outcome.issued->connectionToken);
        }
        EXPECT_EQ(opened, 9);
        EXPECT_EQ(table.size(), 256u);
    }
}

} // namespace
} // namespace zorvane::chatserver::test
