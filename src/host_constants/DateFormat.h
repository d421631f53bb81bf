#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The fields of DateFormat, in declaration order.
#define ZORVANE_DATE_FORMAT_FIELDS(text) \
    text(yyyy_mm_dd_HH_MM_ss, "yyyy-MM-dd HH:mm:ss") \
    text(MMM_dd_yyyy_hh_mm_ss_a, "MMM dd, yyyy hh:mm:ss a") \
    text(hhmmddMMMyyyy, "hh:mm a - dd:MMM:yyyy") \
    text(ddMMyyyyhhmma, "dd-MM-yyyy hh:mma") \
    text(ddMMMyyyy, "dd MMM yyyy") \
    text(hh_mm_a, "hh : mm a") \
    text(dd_MM_yyyy, "dd-MM-yyyy") \
    text(WalletHistoryFormat, "EE,MMM d,h:mm a")

namespace zorvane {

// The host application's date-format patterns (Unicode date-pattern syntax, as DateFormatter takes them). The
// pattern, not the field's name, is the value.
struct DateFormat {
    ZORVANE_DATE_FORMAT_FIELDS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto fields = std::to_array<NamedText>({ZORVANE_DATE_FORMAT_FIELDS(ZORVANE_TEXT_ROW)});

    // The one shared record, made on first read.
    static const DateFormat& list();

    friend bool operator==(const DateFormat&, const DateFormat&) = default;
};

} // namespace zorvane
