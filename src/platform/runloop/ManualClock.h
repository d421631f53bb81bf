#pragma once

#include "platform/runloop/Clock.h"

#include <mutex>

namespace zorvane {

// A clock that moves only when told to, so tests run a 10-second timer in microseconds.
// `advance` hands the move to the main loop that uses this clock, which fires what falls due on the way.
class ManualClock final : public Clock {
  public:
    // What runs the work that falls due while time moves: the main loop built on this clock.
    class Driver {
      public:
        virtual void advanceTo(ManualClock& clock, double targetUptime) = 0;

      protected:
        ~Driver() = default;
    };

    // A fixed, recognisable start (2023-03-07T20:26:40Z) keeps test output stable.
    static constexpr Date defaultStart = Date(700000000.0);

    explicit ManualClock(Date start = defaultStart, double startUptime = 0.0);

    Date now() const override;
    double uptime() const override;
    // Moves time without running anything, as a blocked thread would see it.
    void sleep(double seconds) override;

    // Moves time forward by `seconds`, firing everything that falls due in deadline order, including
    // work scheduled by the work it fires. Call it on the main loop's thread.
    void advance(double seconds);
    // Moves uptime (and `now()` with it) to `uptime` without running anything; never moves backwards.
    void setUptime(double uptime);
    // Sets the wall-clock time alone, as when the user changes the device clock; deadlines are unaffected.
    void setNow(Date now);

    void attach(Driver* driver);
    // Detaches `driver` only if it is the attached one, so a newer loop on the same clock keeps it.
    void detach(Driver* driver);

  private:
    mutable std::mutex mutex_;
    double uptime_;
    // now() = wallOffset_ + uptime_
    double wallOffset_;
    Driver* driver_ = nullptr;
};

} // namespace zorvane
