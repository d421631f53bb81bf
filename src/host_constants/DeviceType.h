/*
 * Declares the DeviceType platforms and their RawValues specialisation: a two-row table that pairs
 * each case with its lowercase raw text, so DeviceType::android corresponds to "android".
 */
#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// The device platforms of the host application.
enum class DeviceType { ios, android };

template <> struct RawValues<DeviceType> : RawValueDefaults {
    using Raw = std::string_view;
    static constexpr std::string_view typeName = "DeviceType";
    static constexpr bool jsonCoded = true;
    static constexpr std::array<RawCase<DeviceType, Raw>, 2> cases{{
        {DeviceType::ios, "ios"},
        {DeviceType::android, "android"},
    }};
};

} // namespace zorvane
