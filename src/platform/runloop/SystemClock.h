#pragma once

#include "platform/runloop/Clock.h"

namespace zorvane {

// The real clock: system time for `now()`, the monotonic steady clock for `uptime()`.
class SystemClock final : public Clock {
  public:
    Date now() const override;
    double uptime() const override;
    void sleep(double seconds) override;
};

} // namespace zorvane
