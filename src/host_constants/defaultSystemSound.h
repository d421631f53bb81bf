/*
 * Pairs each defaultSystemSound case with a float raw value by specializing RawValues, adding a
 * type name string and a table of cases to what RawValueDefaults supplies.
 */
#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// The operating system's built-in system sounds by number.
enum class defaultSystemSound { peek, pop, cancelled, tryAgain, Failed };

template <> struct RawValues<defaultSystemSound> : RawValueDefaults {
    using Raw = float;
    static constexpr std::string_view typeName = "defaultSystemSound";
    // Five entries, one for each enumerator.
    static constexpr std::array<RawCase<defaultSystemSound, Raw>, 5> cases{{
        {defaultSystemSound::peek, 1519.0f},
        {defaultSystemSound::pop, 1520.0f},
        {defaultSystemSound::cancelled, 1521.0f},
        {defaultSystemSound::tryAgain, 1102.0f},
        {defaultSystemSound::Failed, 1107.0f},
    }};
};

} // namespace zorvane
