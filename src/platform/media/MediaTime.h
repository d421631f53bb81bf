#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvane {

// A point or span of media time as a rational number of seconds (value / timescale), as players and
// items report it. A time that is not known yet (an item's duration before it was read) is indefinite;
// a zero timescale makes a time invalid. Both read as NaN seconds.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    bool indefinite = false;

    // The timescale in which players report their current time.
    static constexpr std::int32_t nanosecondTimescale = 1000000000;

    static constexpr MediaTime zero() { return MediaTime{0, 1}; }
    static constexpr MediaTime invalid() { return MediaTime{}; }
    static constexpr MediaTime indefiniteTime() { return MediaTime{0, 0, true}; }
    // The nearest time at `timescale` to `seconds`; NaN or infinite seconds give an indefinite time.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale = nanosecondTimescale) {
        if (!std::isfinite(seconds) || timescale <= 0) return indefiniteTime();
        return MediaTime{static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale};
    }

    bool isValid() const { return timescale > 0 && !indefinite; }
    bool isIndefinite() const { return indefinite; }
    // The time in seconds; NaN when it is invalid or indefinite.
    double seconds() const {
        if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
        return static_cast<double>(value) / timescale;
    }

    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

} // namespace zorvane
