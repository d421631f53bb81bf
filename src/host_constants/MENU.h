/*
 * Lists the side-menu labels once in a macro and expands it into read-only string_view members and
 * a matching row table, for direct reads or lookups by member name.
 */
#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of MENU, in declaration order.
#define ZORVANE_MENU_TEXTS(text) \
    text(Agent, "Agent") \
    text(PromoCode, "Promo Code") \
    text(PaymentHistory, "Payment History") \
    text(ShareApp, "Share App") \
    text(ExpenseModule, "Expense Module") \
    text(ExpenseSettings, "Expense Settings") \
    text(SuggestUs, "Suggest Us") \
    text(AccountSetting, "Account Setting") \
    text(SignOut, "Sign Out") \
    text(AccountDelete, "Delete Account")

namespace zorvane {

// The host application's side-menu entries.
struct MENU {
    // Lookups go by member name, not by label: textOf(MENU::members, "AccountDelete") gives
    // "Delete Account", while "Delete Account" used as a name gives an empty view.
    ZORVANE_MENU_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_MENU_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
