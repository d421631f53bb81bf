/*
 * Lists the screen titles once in a macro and expands it into read-only string_view members plus
 * the `members` rows, so each row's name and text match its member.
 */
#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of OTHER, in declaration order.
#define ZORVANE_OTHER_TEXTS(text) \
    text(AddAccount, "Add Account") \
    text(TaxForm, "Tax Form") \
    text(TaxFormReview, "TaxForm Review") \
    text(CustomDailog, "Custom Dailog Controller") \
    text(BusinessTaxFormDialog, "Business TaxForm Dialog") \
    text(BusinessTaxForm, "Business TaxForm") \
    text(BusinessDocumentUpload, "Business Upload Document") \
    text(PaymentHistory, "Payment Histroy") \
    text(BusinessTerms, "Business Terms")

namespace zorvane {

// The host application's screen names.
struct OTHER {
    // The nine entries become nine static constexpr members; a member such as TaxFormReview is
    // read as OTHER::TaxFormReview, with no OTHER object needed.
    ZORVANE_OTHER_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_OTHER_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
