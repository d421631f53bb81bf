#pragma once

#include "platform/net/ReachabilityProvider.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace zorvane {

// Whether the device can reach the network, read synchronously and statelessly when the widget asks.
class NetworkReachability {
  public:
    static constexpr std::uint32_t reachable = 2;
    static constexpr std::uint32_t connectionRequired = 4;

    // The provider's flags; none when it cannot answer.
    static std::optional<std::uint32_t> flags();
    // Reachable and needing no connection first; false when the flags are unknown.
    static bool isConnectedToNetwork();
    static bool isConnected(std::optional<std::uint32_t> flags);

    // Replaces the provider and returns the previous one (tests); null restores the Linux provider.
    static std::shared_ptr<ReachabilityProvider> install(std::shared_ptr<ReachabilityProvider> provider);
};

} // namespace zorvane
