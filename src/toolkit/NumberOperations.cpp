/*
 * Rounds numbers, groups integers by locale and parses Brazilian currency text, building a new
 * formatter on every call.
 */
#include "toolkit/NumberOperations.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/NumberFormatter.h"

#include <cmath>

namespace zorvane {

double rounded(double value, int places) {
    const double divisor = std::pow(10.0, places);
    // For example, rounded(1234.5678, 2) gives 123456.78 → 123457 → 1234.57. With places = −2 the
    // divisor is 0.01, so 1234 gives 12.34 → 12 → 1200.
    return std::round(value * divisor) / divisor;
}

std::string withCommas(std::int64_t value) {
    NumberFormatter formatter(NumberFormatter::Style::decimal);
    return formatter.string(value);
}

double removeFormatAmount(std::string_view string) {
    NumberFormatter formatter(NumberFormatter::Style::currency);
    formatter.setLocale(Locale::named("pt_BR"));
    formatter.setDecimalSeparator(",");
    // Text the formatter cannot parse gives 0, the same result as a real zero amount.
    return formatter.number(string).value_or(0);
}

} // namespace zorvane
