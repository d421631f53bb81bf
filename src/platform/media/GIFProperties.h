#pragma once

#include <optional>

namespace zorvane {

// What a GIF frame says about its timing, in seconds. Both delays are absent for a frame without a
// graphic control extension.
struct GIFProperties {
    // The frame's own delay: its centiseconds / 100.
    std::optional<double> unclampedDelay;
    // The delay players use: 0.1 when the frame asks for less than 0.011, else the frame's own.
    std::optional<double> clampedDelay;

    friend bool operator==(const GIFProperties&, const GIFProperties&) = default;
};

} // namespace zorvane
