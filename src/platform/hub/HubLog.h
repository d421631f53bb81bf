#pragma once

#include "platform/hub/HubLogLevel.h"

#include <string_view>

namespace zorvane {

// The hub client's lines on the console sink, filtered by a minimum level. Callers pass only method
// names, states and error texts: never tokens or payload contents.
class HubLog {
  public:
    explicit HubLog(HubLogLevel minimum = HubLogLevel::information) : minimum_(minimum) {}

    bool isEnabled(HubLogLevel level) const;
    void print(HubLogLevel level, std::string_view text) const;
    HubLogLevel minimum() const { return minimum_; }

  private:
    HubLogLevel minimum_;
};

} // namespace zorvane
