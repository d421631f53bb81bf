#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of BUSINESSTAXFORM, in declaration order.
#define ZORVANE_BUSINESSTAXFORM_TEXTS(text) \
    text(TraderShop, "Trader / Shop") \
    text(Dealer, "Dealer") \
    text(WholesalerSupplier, "Wholesaler / Supplier") \
    text(Manufacturer, "Manufacturer") \
    text(Imports, "Imports") \
    text(Exports, "Exports")

namespace zorvane {

// The kinds of business of the host application's business tax form.
struct BUSINESSTAXFORM {
    ZORVANE_BUSINESSTAXFORM_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_BUSINESSTAXFORM_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
