#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane {

// `value` rounded to `places` decimal places, halves away from zero, in double precision; negative places
// round to tens, hundreds and so on.
double rounded(double value, int places);
// The integer with the device locale's grouping: "1,234,567" in English.
std::string withCommas(std::int64_t value);
// The number a Brazilian currency text stands for ("R$ 1.234,56"); 0 when it is none.
double removeFormatAmount(std::string_view string);

} // namespace zorvane
