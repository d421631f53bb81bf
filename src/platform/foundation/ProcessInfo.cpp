/*
 * Joins a fresh UUID string with the process id and an atomic per-process counter, both in
 * uppercase hexadecimal, with the counter zero-padded to 16 digits.
 */
#include "platform/foundation/ProcessInfo.h"

#include "platform/foundation/UUID.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace zorvane {

std::string ProcessInfo::globallyUniqueString() {
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t n = ++counter;
    char tail[64];
    std::snprintf(tail, sizeof tail, "-%X-%016llX", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned long long>(n));
    return UUID::make().uuidString() + tail;
}

} // namespace zorvane
