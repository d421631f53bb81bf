/*
 * Declares the three DisputeStatus states and their RawValues specialisation, whose table pairs
 * each case with a raw text spelled exactly like the case name, for example
 * DisputeStatus::NODISPUTE with "NODISPUTE".
 */
#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// The states of an order dispute.
enum class DisputeStatus { CREATED, RESOLVE, NODISPUTE };

template <> struct RawValues<DisputeStatus> : RawValueDefaults {
    using Raw = std::string_view;
    static constexpr std::string_view typeName = "DisputeStatus";
    static constexpr bool jsonCoded = true;
    static constexpr std::array<RawCase<DisputeStatus, Raw>, 3> cases{{
        {DisputeStatus::CREATED, "CREATED"},
        {DisputeStatus::RESOLVE, "RESOLVE"},
        {DisputeStatus::NODISPUTE, "NODISPUTE"},
    }};
};

} // namespace zorvane
