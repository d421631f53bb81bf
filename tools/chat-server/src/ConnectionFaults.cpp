/*
 * Keeps the post-handshake drop delay in one atomic millisecond count, with a negative value
 * meaning off.
 */
#include "ConnectionFaults.h"

#include <algorithm>

namespace zorvane::chatserver {

void ConnectionFaults::closeAfterHandshake(std::optional<std::chrono::milliseconds> delay) {
    // A negative delay is clamped to 0, so -5 ms reads back as 0 ms.
    closeDelayMs_ = delay ? std::max<std::int64_t>(delay->count(), 0) : -1;
}

std::optional<std::chrono::milliseconds> ConnectionFaults::closeDelay() const {
    const auto ms = closeDelayMs_.load();
    if (ms < 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

} // namespace zorvane::chatserver
