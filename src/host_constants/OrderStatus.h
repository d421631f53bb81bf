/*
 * Gives each order stage a text raw value, with the full case list enabled but JSON coding left
 * off, so the JSON functions of RawValues.h do not accept this type.
 */
#pragma once

#include "host_constants/RawValues.h"

#include <array>
#include <string_view>

namespace zorvane {

// The stages of an order. Two case names differ from their raw values: CANCEL ("CANCELLED"), None ("NONE").
enum class OrderStatus { ORDERED, RECEIVED, PROCESSING, REACHED, ASSIGNED, PICKEDUP, ARRIVED, COMPLETED, CANCEL, None };

template <> struct RawValues<OrderStatus> : RawValueDefaults {
    using Raw = std::string_view;
    static constexpr std::string_view typeName = "OrderStatus";
    // Makes allCases<OrderStatus>() return all ten stages, ORDERED through None, in declaration
    // order.
    static constexpr bool listsAllCases = true;
    // fromRaw matches raw values only, so "CANCELLED" gives CANCEL, while "CANCEL" or "none" give
    // no value.
    static constexpr std::array<RawCase<OrderStatus, Raw>, 10> cases{{
        {OrderStatus::ORDERED, "ORDERED"},
        {OrderStatus::RECEIVED, "RECEIVED"},
        {OrderStatus::PROCESSING, "PROCESSING"},
        {OrderStatus::REACHED, "REACHED"},
        {OrderStatus::ASSIGNED, "ASSIGNED"},
        {OrderStatus::PICKEDUP, "PICKEDUP"},
        {OrderStatus::ARRIVED, "ARRIVED"},
        {OrderStatus::COMPLETED, "COMPLETED"},
        {OrderStatus::CANCEL, "CANCELLED"},
        {OrderStatus::None, "NONE"},
    }};
};

} // namespace zorvane
