#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of HEADER, in declaration order.
#define ZORVANE_HEADER_TEXTS(text) \
    text(Info, "Info") \
    text(Notification, "Notification") \
    text(TaxCalculator, "TaxCalculator") \
    text(Chat, "Chat")

namespace zorvane {

// The host application's header titles.
struct HEADER {
    ZORVANE_HEADER_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_HEADER_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
