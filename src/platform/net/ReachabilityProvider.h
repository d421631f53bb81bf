#pragma once

#include <cstdint>
#include <optional>

namespace zorvane {

// Answers the network-reachability question for NetworkReachability; replaced by tests.
class ReachabilityProvider {
  public:
    virtual ~ReachabilityProvider() = default;
    // NetworkReachability flag bits, or none when the question cannot be answered.
    virtual std::optional<std::uint32_t> flags() = 0;
};

} // namespace zorvane
