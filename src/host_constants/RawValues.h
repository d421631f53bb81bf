#pragma once

#include "platform/foundation/Result.h"

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// One case of a closed enumeration and the raw value it stands for.
template <class E, class Raw> struct RawCase {
    E value;
    Raw raw;
};

// What every raw-value table starts from: not coded as JSON, no list of all cases.
struct RawValueDefaults {
    static constexpr bool jsonCoded = false;
    static constexpr bool listsAllCases = false;
};

// Specialised for each enumeration with raw values: `Raw` (the raw value's type), `typeName`, and `cases`, one
// row per case in declaration order; `jsonCoded` and `listsAllCases` where the enumeration has them.
template <class E> struct RawValues;

template <class E>
concept RawValued = requires { RawValues<E>::cases; };

template <class E>
concept JsonRawValued = RawValued<E> && RawValues<E>::jsonCoded;

template <RawValued E> using RawOf = typename RawValues<E>::Raw;

// The case's raw value. A value outside the enumeration's cases has none and gives the empty raw value.
template <RawValued E> constexpr RawOf<E> toRaw(E value) {
    for (const auto& c : RawValues<E>::cases)
        if (c.value == value) return c.raw;
    return RawOf<E>{};
}

// The first case, in declaration order, whose raw value equals `raw`: texts whole and in the same letter case,
// numbers by floating-point equality (so not-a-number matches nothing).
template <RawValued E> constexpr std::optional<E> fromRaw(RawOf<E> raw) {
    for (const auto& c : RawValues<E>::cases)
        if (c.raw == raw) return c.value;
    return std::nullopt;
}

// Every case in declaration order, for the enumerations that offer the list.
template <RawValued E>
    requires(RawValues<E>::listsAllCases)
constexpr std::array<E, RawValues<E>::cases.size()> allCases() {
    std::array<E, RawValues<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = RawValues<E>::cases[i].value;
    return out;
}

// Equal values have equal raw values, so hashing the raw value keeps the two consistent.
struct RawValueHash {
    template <RawValued E> std::size_t operator()(E value) const { return std::hash<RawOf<E>>{}(toRaw(value)); }
};

// JSON coding: a case is one JSON string, its raw value.
template <JsonRawValued E> boost::json::value toJSON(E value) { return boost::json::value(toRaw(value)); }

// Reads one JSON string through `fromRaw`; a string that is no raw value fails as corrupted data, any other
// JSON value as a type mismatch.
template <JsonRawValued E> Result<E> fromJSON(const boost::json::value& json) {
    const auto* text = json.if_string();
    if (!text) {
        return Result<E>::failure(ErrorKind::typeMismatch, "Expected to decode String for " +
                                                               std::string(RawValues<E>::typeName));
    }
    const std::string_view raw(text->data(), text->size());
    if (auto value = fromRaw<E>(raw)) return *value;
    return Result<E>::failure(ErrorKind::dataCorrupted, "Cannot initialize " + std::string(RawValues<E>::typeName) +
                                                            " from invalid String value " + std::string(raw));
}

// Lets `boost::json::value_from` write these enumerations too.
template <JsonRawValued E> void tag_invoke(boost::json::value_from_tag, boost::json::value& json, E value) {
    json = toJSON(value);
}

} // namespace zorvane
