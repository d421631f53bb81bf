/*
 * Holds one process-wide device and parses its version string on demand: the major is atoi of the
 * leading text.
 */
#include "platform/ui/Device.h"

#include <cstdlib>

namespace zorvane {

Device& Device::current() {
    static Device device;
    return device;
}

int Device::systemMajorVersion() const { return std::atoi(systemVersion_.c_str()); }

bool Device::isSystemVersionAtLeast(int major, int minor) const {
    int actualMajor = systemMajorVersion();
    // For example, "16.4" against (16, 5) has equal majors, so 4 >= 5 decides, and the answer is
    // false.
    if (actualMajor != major) return actualMajor > major;
    auto dot = systemVersion_.find('.');
    int actualMinor = dot == std::string::npos ? 0 : std::atoi(systemVersion_.c_str() + dot + 1);
    return actualMinor >= minor;
}

} // namespace zorvane
