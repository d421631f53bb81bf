#pragma once

#include "platform/net/ReachabilityProvider.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// Connected means a default route leaves through an interface that is up: the kernel's IPv4 routing
// table (/proc/net/route) names the interface, its flags (SIOCGIFFLAGS) tell whether it is up.
class LinuxReachabilityProvider final : public ReachabilityProvider {
  public:
    using InterfaceIsUp = std::function<bool(const std::string& interface)>;

    // The file and the interface test are settable so that tests can feed a sample table.
    explicit LinuxReachabilityProvider(std::filesystem::path routeTable = "/proc/net/route",
                                       InterfaceIsUp interfaceIsUp = &LinuxReachabilityProvider::isInterfaceUp);

    // Reachable (2) with a default route through an up interface, 0 without; none when the table cannot
    // be read.
    std::optional<std::uint32_t> flags() override;

    // Interfaces of the usable default routes in a routing table text (destination and mask 0, route up).
    static std::vector<std::string> defaultRouteInterfaces(std::string_view table);
    static bool isInterfaceUp(const std::string& interface);

  private:
    std::filesystem::path routeTable_;
    InterfaceIsUp interfaceIsUp_;
};

} // namespace zorvane
