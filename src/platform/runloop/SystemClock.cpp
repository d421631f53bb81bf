/*
 * Reads wall time from system_clock as Unix seconds and uptime from the monotonic steady_clock,
 * both as fractional seconds.
 */
#include "platform/runloop/SystemClock.h"

#include <chrono>
#include <thread>

namespace zorvane {

Date SystemClock::now() const {
    using namespace std::chrono;
    const double unixSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return Date::fromTimeIntervalSince1970(unixSeconds);
}

double SystemClock::uptime() const {
    using namespace std::chrono;
    // steady_clock's epoch is unspecified, so only differences between uptimes carry meaning.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
    // Zero or negative durations return at once.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace zorvane
