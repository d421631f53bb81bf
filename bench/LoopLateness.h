#pragma once

// How late a repeating 10 ms timer fires on the real main loop: the measure of how long the loop was held
// up by other work. On a shared machine an idle loop's timer is itself late now and then, so benches
// compare a loaded loop against the idle one in the same run.

#include "platform/runloop/MainLoop.h"
#include "platform/runloop/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace zorvane::bench {

inline constexpr double probeInterval = 0.010;

// Fires every 10 ms and records the distance between each fire and the tick it stands for, with the timer's
// own rule for late fires (missed ticks are skipped, the cadence is kept). `onFire` runs at each fire too.
struct LatenessProbe {
    LatenessProbe(MainLoop& loop, std::vector<double>& samples, std::function<void()> onFire = {})
        : loop(loop), samples(samples), onFire(std::move(onFire)) {
        start = loop.clock().uptime();
        timer = Timer::scheduled(probeInterval, true, {}, [this](Timer&) { fired(); });
    }
    ~LatenessProbe() { timer->invalidate(); }
    LatenessProbe(const LatenessProbe&) = delete;
    LatenessProbe& operator=(const LatenessProbe&) = delete;

    void fired() {
        const double now = loop.clock().uptime();
        samples.push_back(now - (start + static_cast<double>(tick) * probeInterval));
        tick = std::max(tick + 1, static_cast<long long>(std::floor((now - start) / probeInterval)) + 1);
        if (onFire) onFire();
    }

    MainLoop& loop;
    std::vector<double>& samples;
    std::function<void()> onFire;
    double start = 0;
    long long tick = 1;
    std::shared_ptr<Timer> timer;
};

// Lateness in milliseconds at the given percentile (nearest rank); 0 without samples.
inline double percentileMs(std::vector<double> samples, double percent) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100 * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1] * 1000;
}

inline void printLateness(const char* label, const std::vector<double>& samples) {
    std::printf("%s timer lateness p50 %.2f ms, p99 %.2f ms, worst %.2f ms over %zu fires\n", label,
                percentileMs(samples, 50), percentileMs(samples, 99), percentileMs(samples, 100), samples.size());
}

// Prints the loaded loop's p99 lateness over the idle loop's against the goal; whether it was met. `what`
// names the load when a bench measures more than one. A run whose work did not all finish (`complete` false)
// measured a loop that was waiting, not working: its goal is not met, whatever the numbers.
inline bool printExcess(const std::vector<double>& idle, const std::vector<double>& loaded, double goalMs = 2,
                        const char* what = "", bool complete = true) {
    const double excess = percentileMs(loaded, 99) - percentileMs(idle, 99);
    const bool met = complete && excess < goalMs;
    std::printf("%sp99 lateness over idle: %.2f ms (goal: under %.0f ms) -> %s\n", what, excess, goalMs,
                met ? "met" : complete ? "NOT met" : "NOT met (a step timed out)");
    return met;
}

// The longest the loaded loop waited at once (its latest fire) against the goal, with the idle loop's own worst
// beside it (a machine's own hiccups); whether it was met. A screen that stops for longer than a frame or two
// is seen to stick, however rarely.
inline constexpr double worstWaitGoalMs = 20;
inline bool printWorstWait(const std::vector<double>& idle, const std::vector<double>& loaded,
                           double goalMs = worstWaitGoalMs) {
    const double worst = percentileMs(loaded, 100);
    std::printf("  worst single wait %.2f ms, idle's worst %.2f ms (goal: at most %.0f ms) %s\n", worst,
                percentileMs(idle, 100), goalMs, worst <= goalMs ? "met" : "MISSED");
    return worst <= goalMs;
}

} // namespace zorvane::bench
