#pragma once

#include "platform/foundation/Date.h"

namespace zorvane {

// Where the widget reads time. Every timer and delay is measured on `uptime()`, so tests that swap in a
// manual clock control all of them at once.
class Clock {
  public:
    virtual ~Clock() = default;

    // Wall-clock time; may jump when the user changes the device clock.
    virtual Date now() const = 0;
    // Monotonic seconds; never goes backwards. Deadlines are kept on this scale.
    virtual double uptime() const = 0;
    // Blocks the calling thread for `seconds` (a manual clock only moves its time forward).
    virtual void sleep(double seconds) = 0;
};

} // namespace zorvane
