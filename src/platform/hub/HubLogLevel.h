#pragma once

namespace zorvane {

// The hub client's log levels; a message is printed when its level is at or above the minimum.
enum class HubLogLevel {
    trace = 0,
    debug = 1,
    information = 2,
    warning = 3,
    error = 4,
    critical = 5,
    none = 6,
};

} // namespace zorvane
