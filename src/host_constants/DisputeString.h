#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// The display texts of a dispute's states; there is none for NODISPUTE.
enum class DisputeString { CREATED, RESOLVE };

template <> struct RawValues<DisputeString> : RawValueDefaults {
    using Raw = std::string_view;
    static constexpr std::string_view typeName = "DisputeString";
    static constexpr bool jsonCoded = true;
    static constexpr std::array<RawCase<DisputeString, Raw>, 2> cases{{
        {DisputeString::CREATED, "DISPUTE CREATED"},
        {DisputeString::RESOLVE, "DISPUTE RESOLVED"},
    }};
};

} // namespace zorvane
