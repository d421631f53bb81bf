#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of BUSINESSTAXFORMNEW, in declaration order.
#define ZORVANE_BUSINESSTAXFORMNEW_TEXTS(text) \
    text(TraderShop, "Trader / Shop") \
    text(Dealer, "Dealer") \
    text(WholesalerSupplier, "Wholesaler / Supplier") \
    text(Manufacturer, "Manufacturer") \
    text(Imports, "Importer") \
    text(Exports, "Exporter")

namespace zorvane {

// The kinds of business of the newer business tax form (same members; two texts differ).
struct BUSINESSTAXFORMNEW {
    ZORVANE_BUSINESSTAXFORMNEW_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_BUSINESSTAXFORMNEW_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
