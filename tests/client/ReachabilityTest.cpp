/*
 * Checks that `Reachability::isConnectedToNetwork` and `Network::isConnectedToNetwork` both read
 * the installed provider's flags and give the same answer. A network counts as connected only when
 * the reachable bit (2) is set and the connection-required bit (4) is clear. Flags that cannot be
 * read, or any other bits, never make it connected.
 */
#include "client/Network.h"
#include "client/Reachability.h"
#include "platform/net/FixedReachabilityProvider.h"
#include "platform/net/NetworkReachability.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorvane {
namespace {

class ReachabilityTest : public ::testing::Test {
  protected:
    // The constructor body runs after all members are built, so both `env` and `provider` exist
    // when the provider is installed.
    ReachabilityTest() { env.useReachability(provider); }

    testing::TestEnvironment env;
    // Starts as nullopt, so until a test sets flags they read as unreadable.
    std::shared_ptr<FixedReachabilityProvider> provider = std::make_shared<FixedReachabilityProvider>(std::nullopt);
};

TEST_F(ReachabilityTest, BothGatesAnswerReachableWithoutAConnectionToSetUpFirst) {
    constexpr std::uint32_t reachable = 2, connectionRequired = 4;
    // Other bits: transient connection (1), cellular (1 << 18), local address (1 << 16).
    constexpr std::uint32_t others = 1u | (1u << 16) | (1u << 18);
    struct Case {
        const char* name;
        std::optional<std::uint32_t> flags;
        bool connected;
    };
    // Worked example: `0xFFFFFFFF` includes bit 4, so it is not connected. `2|4 = 6` fails for the
    // same reason, while `2|others` passes because none of the other bits matter.
    const Case cases[] = {
        {"reachable", reachable, true},
        {"reachable with unrelated bits", reachable | others, true},
        {"no route", 0, false},
        {"unrelated bits only", others, false},
        {"reachable but a connection is needed first", reachable | connectionRequired, false},
        {"connection needed without a route", connectionRequired, false},
        {"every bit set", 0xFFFFFFFFu, false},
        {"the flags cannot be read", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->setFlags(c.flags);
        EXPECT_EQ(Reachability::isConnectedToNetwork(), c.connected);
        EXPECT_EQ(Network::isConnectedToNetwork(), c.connected);
    }
}

// If either gate cached an earlier answer, flipping the flags between calls would expose it.
TEST_F(ReachabilityTest, EveryCallAsksAfreshNothingIsRemembered) {
    provider->setFlags(2);
    EXPECT_TRUE(Reachability::isConnectedToNetwork());
    provider->setFlags(0);
    EXPECT_FALSE(Reachability::isConnectedToNetwork());
    EXPECT_FALSE(Network::isConnectedToNetwork());
    provider->setFlags(2);
    EXPECT_TRUE(Network::isConnectedToNetwork());
}

} // namespace
} // namespace zorvane
