/*
 * Tests network reachability on Linux, where connectivity is read from the kernel routing table
 * text and the state of each interface. The parser is checked on a literal table. The provider is
 * checked on table files in a scratch directory, with a stubbed interface-up check. The
 * NetworkReachability front end is checked on a fixed provider installed in the test environment.
 */
#include "platform/net/FixedReachabilityProvider.h"
#include "platform/net/LinuxReachabilityProvider.h"
#include "platform/net/NetworkReachability.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace zorvane::testing {
namespace {

// Header row of the routing table; every table here starts with it, and the parser must skip it.
constexpr const char* header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT                                                       \n";

TEST(NetworkReachabilityTest, DefaultRoutesAreFoundInTheKernelRoutingTable) {
    const std::string table = std::string(header) +
                              "wlan0\t0002A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"  // local subnet
                              "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"   // default route
                              "tun0\t00000000\t00000000\t0002\t0\t0\t50\t00000000\t0\t0\t0\n"    // not up
                              "wwan0\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"  // second default
                              "broken line\n";
    // Only eth0 and wwan0 are returned, in table order; the subnet row, the tun0 row marked not up
    // and the malformed line are left out.
    EXPECT_EQ(LinuxReachabilityProvider::defaultRouteInterfaces(table), (std::vector<std::string>{"eth0", "wwan0"}));
    // A header alone, or an empty string, yields no interfaces.
    EXPECT_TRUE(LinuxReachabilityProvider::defaultRouteInterfaces(header).empty());
    EXPECT_TRUE(LinuxReachabilityProvider::defaultRouteInterfaces("").empty());
}

TEST(NetworkReachabilityTest, ConnectedMeansADefaultRouteThroughAnInterfaceThatIsUp) {
    ScratchDirectory scratch;
    // Writes the header plus the given rows to a scratch file and returns its path.
    const auto write = [&](const std::string& name, const std::string& rows) {
        std::ofstream(scratch / name) << header << rows;
        return scratch / name;
    };
    const auto withDefault = write("default", "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    const auto withoutDefault = write("local", "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");

    struct Case {
        const char* name;
        std::filesystem::path table;
        std::set<std::string> up;
        // None means the table could not be read.
        std::optional<std::uint32_t> flags;
    };
    const std::vector<Case> cases = {
        {"default route, interface up", withDefault, {"eth0"}, NetworkReachability::reachable},
        {"default route, interface down", withDefault, {}, 0u},
        {"no default route", withoutDefault, {"eth0"}, 0u},
        {"table unreadable", scratch / "missing", {"eth0"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument replaces the real interface check, so whether an interface is up is
        // decided by the case's set.
        LinuxReachabilityProvider provider(c.table, [&](const std::string& name) { return c.up.contains(name); });
        EXPECT_EQ(provider.flags(), c.flags);
        // Only the reachable flag value counts as connected; zero and no value do not.
        EXPECT_EQ(NetworkReachability::isConnected(provider.flags()), c.flags == NetworkReachability::reachable);
    }
    // A name that does not exist and a 64-character name both report down rather than failing.
    EXPECT_FALSE(LinuxReachabilityProvider::isInterfaceUp("no-such-if0"));
    EXPECT_FALSE(LinuxReachabilityProvider::isInterfaceUp(std::string(64, 'x')));
}

TEST(NetworkReachabilityTest, TheInstalledProviderDecides) {
    struct Case {
        std::optional<std::uint32_t> flags;
        bool connected;
    };
    TestEnvironment env;
    auto fake = std::make_shared<FixedReachabilityProvider>(0u);
    env.useReachability(fake);
    // Connected needs reachable without connectionRequired; reachable plus connectionRequired,
    // connectionRequired alone, zero and no flags all count as not connected.
    for (const auto& c : std::vector<Case>{{0u, false},
                                           {NetworkReachability::reachable, true},
                                           {NetworkReachability::reachable | NetworkReachability::connectionRequired, false},
                                           {NetworkReachability::connectionRequired, false},
                                           {std::nullopt, false}}) {
        // A change on the installed provider is seen at once by the static NetworkReachability
        // calls.
        fake->setFlags(c.flags);
        EXPECT_EQ(NetworkReachability::flags(), c.flags);
        EXPECT_EQ(NetworkReachability::isConnectedToNetwork(), c.connected);
    }
}

} // namespace
} // namespace zorvane::testing
