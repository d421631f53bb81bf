/*
 * Lists the US service names once in a macro and expands it into read-only string_view members
 * plus the `members` rows, so a row can be found by its member's name.
 */
#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of USASERVICES, in declaration order.
#define ZORVANE_USASERVICES_TEXTS(text) \
    text(CompanyRegistration, "Company Registration") \
    text(EINRegistration, "EIN Registration") \
    text(BankAccount, "Bank Account") \
    text(CompleteFormation, "Complete Formation") \
    text(ITINRegistration, "ITIN Registration") \
    text(TrademarkRegistration, "Trademark Registration") \
    text(TaxFilingState, "Tax Filing State") \
    text(TaxFilingFederal, "Tax Filing Federal")

namespace zorvane {

// The host application's US company services.
struct USASERVICES {
    // Each row's name is the identifier as written, e.g. "EINRegistration" with text "EIN
    // Registration"; a lookup by the spaced text instead of the name finds nothing and gives an
    // empty view.
    ZORVANE_USASERVICES_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_USASERVICES_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
