#pragma once

#include "platform/runloop/ScheduledWork.h"

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zorvane {

class MainLoop;

// A run-loop timer on the shared main loop. The loop holds a scheduled timer until it is invalidated
// (or, for a one-shot timer, until it has fired), so callers may keep only a weak reference. The callback
// gets the timer and chooses how it captures its own target (strongly or weakly).
class Timer : public std::enable_shared_from_this<Timer> {
  public:
    using Callback = std::function<void(Timer&)>;

    // Repeating intervals are raised to this, so a zero interval cannot stall the loop.
    static constexpr double minimumInterval = 0.0001;

    // Makes a timer and schedules it: the first fire is one interval later, never at once. A repeating
    // timer that is late fires once and then keeps its cadence (no burst of missed fires).
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::any userInfo, Callback fn);
    // The same on a given loop (one a screen was handed), which must outlive the timer's schedule.
    static std::shared_ptr<Timer> scheduled(MainLoop& loop, double interval, bool repeats, std::any userInfo,
                                            Callback fn);

    // An unscheduled timer: it never fires.
    Timer(double interval, bool repeats, std::any userInfo, Callback fn);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer for good, from any thread; also from inside its own callback.
    void invalidate();
    bool isValid() const { return valid_.load(); }
    const std::any& userInfo() const { return userInfo_; }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

  private:
    void schedule(MainLoop& loop);
    void fire(MainLoop& loop);

    const double interval_;
    const bool repeats_;
    const std::any userInfo_;
    Callback callback_;
    std::atomic<bool> valid_{true};
    // Fires are at start_ + n * interval_, counted rather than summed so the cadence never drifts.
    double start_ = 0;
    long long fires_ = 0;

    std::mutex mutex_;
    ScheduledWork pending_;
};

} // namespace zorvane
