/*
 * Names the two user kinds and gives each a text raw value, coded as a JSON string through
 * RawValues.h.
 */
#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// The kinds of user of the host application.
enum class UserType { user, transporter };

template <> struct RawValues<UserType> : RawValueDefaults {
    using Raw = std::string_view;
    static constexpr std::string_view typeName = "UserType";
    // Enables JSON coding; listsAllCases keeps its default of false, so allCases<UserType>() does
    // not compile.
    static constexpr bool jsonCoded = true;
    static constexpr std::array<RawCase<UserType, Raw>, 2> cases{{
        {UserType::user, "user"},
        {UserType::transporter, "transporter"},
    }};
};

} // namespace zorvane
