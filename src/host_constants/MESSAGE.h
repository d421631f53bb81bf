/*
 * Holds the host application's tax help texts, prompt fragments, and panel titles with their
 * descriptions as one list macro, expanded into read-only string_view members and into the row
 * table `members`. The texts are compile-time constants, so reading MESSAGE::cartPanel allocates
 * nothing and needs no MESSAGE object. Fragments such as fisrtjuly, thirtyjune and moreThan3Years
 * carry their own leading or trailing blanks and brackets, so text joined to them needs no extra
 * spacing. Callers can read a member directly or look it up by member name through textOf; both
 * give the same characters.
 */
#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of MESSAGE, in declaration order.
#define ZORVANE_MESSAGE_TEXTS(text) \
    text(infoResident, "RESIDENT \n \n You are resident for tax purposes if: \n (a) Your stay in Pakistan during July 1, 2020 to June 30, 2021 (Tax Year 2021) was more than 183 days. \n \n (b) Your stay in Pakistan was equal to or more than 120 days during Tax Year 2021, and 365 days or more in the four preceding tax years.") \
    text(annualSalaryTip, "Tip \n \n Obtain salary certificate from your employer to make sure that you enter all relevant information") \
    text(annualSalaryTax, "Tip \n \n As per your taxable salary, the tax deductible should be Rs: ") \
    text(fisrtjuly, "(i.e from the 1st july ") \
    text(thirtyjune, " to 30 june) ") \
    text(vehicleDate, "Did you receive the vehicle after June ") \
    text(stayInPakistan, "Was your stay in Pakistan as of June 30,") \
    text(moreThan3Years, " more than 3 years?") \
    text(pensionHelpTip, "HELP \n \n Pension Benefit \n Pension received from a former employer is fully exempt from tax. However, if you’re still working for your previous employer or any of its associate company, then it is not exempt and must be reported under Salary Income. \n \n Further, in case you’re receiving pension from multiple employers then enter the higher pension amount as pension income and report the remaining pension income under Salary Income.") \
    text(agricultureHelpTip, "HELP \n \n Agriculture income \n Agriculture income is exempt upto the amount of tax paid on agricultural income under relevant provincial law.") \
    text(traderHelpTip, "HELP \n \n WITHHOLDING TAXES ON PAYMENTS: \n The Government has required certain persons to withhold taxes on payments against various transactions including sale of goods, rendering of services, and execution of contracts. \n Such withholding taxes are considered as minimum tax while determining the final tax liability of the business on net-income basis") \
    text(freelancerHelpTip, "HELP \n \n Tax Concessions for Exporters of IT Enabled Services and Startups: \n Export of IT Services are allowed 100% tax credit i.e. no tax on income from IT related export services if exporter of IT services (i.e. the taxpayer) has brought at least eighty percent of export proceeds into Pakistan through normal banking channel. \n \n Similarly, Profits and gains of startups that are certified by the Pakistan Software Export Board (PSEB) are also eligible for claiming 100% tax credit from income tax in the year of certification by PSEB and the following two years") \
    text(freelancerHelpTip2023, "HELP \n \n Tax Concessions for Exporters of IT Enabled Services and Startups: \n Export of IT Services are allowed 100% tax credit i.e. no tax on income from IT related export services if exporter of IT services (i.e. the taxpayer) has brought at least eighty percent of export proceeds into Pakistan through normal banking channel.") \
    text(professionalHelpTip, "HELP \n \n WITHHOLDING TAXES ON PAYMENTS: \n The Government has required certain persons to withhold taxes on payments against various transactions including sale of goods, rendering of services, and execution of contracts \n \n Such withholding taxes are considered as minimum tax while determining the final tax liability of the business on net-income basis") \
    text(taxCalculationPanel, "Tax Calculation Panel") \
    text(taxCalculationDescription, "This screen shows your current tax year calculations and wealth reconciliation.") \
    text(notificationPanel, "Notification") \
    text(notificationDescription, "Message and Notifications from dravell are shown here.") \
    text(cartPanel, "Cart") \
    text(cartDescription, "This cart shows the outstanding payment for tax return and NTN registration.") \
    text(deletedAccount, "Account has been deleted successfully")

namespace zorvane {

// The host application's help tips, sentence fragments and panel texts. "\n" is one line feed; the blanks
// around it, and the leading and trailing blanks of the fragments, belong to the texts.
struct MESSAGE {
    // Expands the list into 21 static constexpr members, one per macro entry. The matching rows
    // get each name from memberName, which strips a trailing underscore; no name here ends in one,
    // so each row name is the identifier itself and writable is false. For example,
    // textOf(MESSAGE::members, "cartPanel") returns "Cart", while an unknown name such as "cart"
    // returns an empty view. string_view sizes count bytes, so in a UTF-8 build the typographic
    // apostrophe in pensionHelpTip adds more than one to size().
    ZORVANE_MESSAGE_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_MESSAGE_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
