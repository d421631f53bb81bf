#include "platform/runloop/Timer.h"

#include "platform/runloop/MainLoop.h"

#include <algorithm>
#include <cmath>

namespace zorvane {

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::any userInfo, Callback fn) {
    return scheduled(MainLoop::shared(), interval, repeats, std::move(userInfo), std::move(fn));
}

std::shared_ptr<Timer> Timer::scheduled(MainLoop& loop, double interval, bool repeats, std::any userInfo,
                                        Callback fn) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(userInfo), std::move(fn));
    timer->start_ = loop.clock().uptime();
    timer->fires_ = 1;
    timer->schedule(loop);
    return timer;
}

Timer::Timer(double interval, bool repeats, std::any userInfo, Callback fn)
    : interval_(repeats ? std::max(interval, minimumInterval) : std::max(interval, 0.0)), repeats_(repeats),
      userInfo_(std::move(userInfo)), callback_(std::move(fn)) {}

Timer::~Timer() = default;

void Timer::invalidate() {
    valid_ = false;
    ScheduledWork pending;
    {
        std::lock_guard lock(mutex_);
        pending = std::move(pending_);
        pending_ = {};
    }
    // Releases the loop's hold on this timer.
    pending.cancel();
}

void Timer::schedule(MainLoop& loop) {
    // The loop's closure holds the timer: a scheduled timer lives until it is invalidated.
    auto work = loop.postAtUptime(start_ + static_cast<double>(fires_) * interval_,
                                  [self = shared_from_this(), &loop] { self->fire(loop); });
    std::lock_guard lock(mutex_);
    if (!valid_) {
        work.cancel();
        return;
    }
    pending_ = std::move(work);
}

void Timer::fire(MainLoop& loop) {
    if (!valid_) return;
    if (repeats_) {
        // Schedule the next fire before the callback so that invalidating inside it cancels that one.
        // A late fire skips the missed ticks and keeps the original cadence.
        const auto due = static_cast<long long>(std::floor((loop.clock().uptime() - start_) / interval_));
        fires_ = std::max(fires_ + 1, due + 1);
        schedule(loop);
    }
    callback_(*this);
    if (!repeats_) invalidate();
}

} // namespace zorvane
