/*
 * Declares CATEGORIES, the host's service categories and content sections, from one X-macro list
 * that is expanded into named text constants and into the `members` table, both in list order.
 */
#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of CATEGORIES, in declaration order.
#define ZORVANE_CATEGORIES_TEXTS(text) \
    text(PersonalTaxFiling, "Individual Tax Filing") \
    text(BusinessTaxFiling, "Business Tax Filing") \
    text(FamilyTaxFiling, "Family Tax Filing") \
    text(NTNRegistration, "NTN Registration") \
    text(NTNFinder, "NTN Finder") \
    text(ATLStatusFinder, "ATL Status Finder") \
    text(IRISProfileUpdate, "IRIS Profile Update") \
    text(BusinessIncorporation, "Business Incorporation") \
    text(SalesTaxRegistration, "GST Registration") \
    text(USACompanyServices, "USA Services") \
    text(ServiceCharges, "Service Charges") \
    text(SalaryCalculator, "Salary Calculator") \
    text(ExpenseTracker, "Expense Tracker") \
    text(Videos, "Videos") \
    text(Blogs, "Blogs") \
    text(FAQ, "FAQ") \
    text(Remiders, "Remiders") \
    text(HOMECalled, "home") \
    text(BlogDetails, "BlogDetails")

namespace zorvane {

// The host application's service categories and content sections.
struct CATEGORIES {
    // A text does not always echo its member name: PersonalTaxFiling holds "Individual Tax
    // Filing", SalesTaxRegistration holds "GST Registration" and HOMECalled holds "home", so code
    // must read the text rather than derive it from the name.
    ZORVANE_CATEGORIES_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_CATEGORIES_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
