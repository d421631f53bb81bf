#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string>
#include <string_view>

// The fields of Constants, in declaration order; countryCode alone is writable.
#define ZORVANE_CONSTANTS_FIELDS(constant, field) \
    constant(empty, "") \
    constant(noDevice, "no device") \
    constant(English, "English") \
    constant(Arabic, "Arabic") \
    constant(Spanish, "Spanish") \
    constant(Japanese, "Japanese") \
    constant(uploadFileName, "avatar") \
    constant(addZero, ".00") \
    field(countryCode, "PK")

namespace zorvane {

// The host application's scheduling flag; nothing in the library reads or writes it, and it has no
// protection of its own.
inline bool withSchedule = false;

// A few fixed texts of the host application. A plain value: copies are independent, and only `countryCode`
// can be assigned.
struct Constants {
    ZORVANE_CONSTANTS_FIELDS(ZORVANE_TEXT_CONSTANT, ZORVANE_TEXT_FIELD)

    static constexpr auto fields = std::to_array<NamedText>({ZORVANE_CONSTANTS_FIELDS(ZORVANE_TEXT_ROW, ZORVANE_FIELD_ROW)});

    Constants() = default;
    explicit Constants(std::string countryCode);

    // The shared instance, every field at its default, made on first read; read-only.
    static const Constants& string();

    friend bool operator==(const Constants&, const Constants&) = default;
};

} // namespace zorvane
