#pragma once

#include "platform/net/ReachabilityProvider.h"


namespace zorvane {

// Answers what it is told (tests): offline is `FixedReachabilityProvider(0)`.
class FixedReachabilityProvider final : public ReachabilityProvider {
  public:
    explicit FixedReachabilityProvider(std::optional<std::uint32_t> flags) : flags_(flags) {}
    std::optional<std::uint32_t> flags() override { return flags_; }
    void setFlags(std::optional<std::uint32_t> flags) { flags_ = flags; }

  private:
    std::optional<std::uint32_t> flags_;
};

} // namespace zorvane
