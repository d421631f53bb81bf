/*
 * Names the sign-in methods and maps each to a lowercase text raw value that RawValues.h can look
 * up both ways and code as JSON.
 */
#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// The ways of signing in to the host application.
enum class LoginType { google, manual, facebook };

template <> struct RawValues<LoginType> : RawValueDefaults {
    using Raw = std::string_view;
    static constexpr std::string_view typeName = "LoginType";
    // Turns on toJSON and fromJSON; fromJSON of "Google" fails as corrupted data because matching
    // keeps letter case.
    static constexpr bool jsonCoded = true;
    static constexpr std::array<RawCase<LoginType, Raw>, 3> cases{{
        {LoginType::google, "google"},
        {LoginType::manual, "manual"},
        {LoginType::facebook, "facebook"},
    }};
};

} // namespace zorvane
