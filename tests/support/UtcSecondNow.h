#pragma once

#include <ctime>
#include <string>

namespace zorvane::testing {

// Now in UTC, to the second, as the local chat server stamps its messages: a case whose messages must be
// ordered (or told apart) by time alone waits for the next second between them.
inline std::string utcSecondNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

} // namespace zorvane::testing
