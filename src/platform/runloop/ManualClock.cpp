/*
 * Keeps uptime and a wall offset under one mutex, so now() is always offset plus uptime and setNow
 * shifts only the offset; advance passes the move to an attached driver, which fires due work on
 * the way, and without one simply sets uptime.
 */
#include "platform/runloop/ManualClock.h"

#include <algorithm>

namespace zorvane {

ManualClock::ManualClock(Date start, double startUptime)
    : uptime_(startUptime), wallOffset_(start.timeIntervalSinceReferenceDate() - startUptime) {}

Date ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return Date(wallOffset_ + uptime_);
}

double ManualClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

void ManualClock::sleep(double seconds) {
    if (seconds > 0) setUptime(uptime() + seconds);
}

void ManualClock::advance(double seconds) {
    Driver* driver = nullptr;
    double target = 0;
    {
        std::lock_guard lock(mutex_);
        target = uptime_ + std::max(seconds, 0.0);
        driver = driver_;
    }
    if (driver) {
        // Called outside the lock, since the driver reads and sets this clock's uptime as it fires
        // work.
        driver->advanceTo(*this, target);
    } else {
        setUptime(target);
    }
}

void ManualClock::setUptime(double uptime) {
    std::lock_guard lock(mutex_);
    // max ignores an earlier value, so uptime never moves backwards.
    uptime_ = std::max(uptime_, uptime);
}

void ManualClock::setNow(Date now) {
    std::lock_guard lock(mutex_);
    wallOffset_ = now.timeIntervalSinceReferenceDate() - uptime_;
}

void ManualClock::attach(Driver* driver) {
    std::lock_guard lock(mutex_);
    driver_ = driver;
}

void ManualClock::detach(Driver* driver) {
    std::lock_guard lock(mutex_);
    if (driver_ == driver) driver_ = nullptr;
}

} // namespace zorvane
