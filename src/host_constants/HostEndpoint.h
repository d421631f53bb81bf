/*
 * Holds the host endpoint list as an X-macro, plus two expansions of it.
 * ZORVANE_HOST_ENDPOINT_FIELD writes each entry as a const std::string member of the client,
 * preceded by its access label, and ZORVANE_HOST_ENDPOINT_ROW writes it as a HostEndpoint row.
 * Both read the same entries, so the client's fields and any row table built from the list agree
 * on order, names, values and visibility. Each entry's first word is pasted onto
 * ZORVANE_HOST_ENDPOINT_IS_PRIVATE_ to get its flag, so only private and public are accepted.
 * After the field expansion, the last entry's label, public, stays in force for whatever the class
 * declares next.
 */
#pragma once

#include <string_view>

// The host service's endpoint fields of ApiClient, in declaration order: visibility in the client, field name,
// value. Paths are relative to a host base address and begin with "/"; newBlogsApi alone is a whole address (its
// host is a reserved placeholder, the one of ApiClient::blogNewBaseUrl). Several fields share a text on purpose:
// each keeps its own name.
#define ZORVANE_HOST_ENDPOINTS(endpoint) \
    endpoint(private, loginApi, "/auth") \
    endpoint(private, appConfig, "/config") \
    endpoint(private, signUpApi, "/individual/sign-up") \
    endpoint(private, profileApi, "/individual/sign-up/profile") \
    endpoint(private, salaryTaxCalculator, "/salary/tax/calculator") \
    endpoint(private, taxYearsApi, "/tax-form/year/individual") \
    endpoint(private, ntndetailFinderApi, "/fbr/ntn/inquiry") \
    endpoint(private, taxProfileApi, "/tax-profile") \
    endpoint(private, suggestUsApi, "/suggestUs") \
    endpoint(private, promocodeapi, "/payment/cart") \
    endpoint(private, paymentApi, "/payment/cart") \
    endpoint(private, getCartCountApi, "/count") \
    endpoint(private, getnotificationApi, "/notification") \
    endpoint(private, getPaymentHistoryApi, "/payment/history") \
    endpoint(private, socialLogin, "/auth/social") \
    endpoint(private, forgorPassword, "/users/forgot-password") \
    endpoint(private, allRecentBlogs, "/wp-json/wp/v2/posts?_embed&page=1&per_page=100") \
    endpoint(private, mostRecentBlogs, "/wp-json/wp/v2/posts?_embed&per_page=5") \
    endpoint(private, newBlogsApi, "https://www.example.invalid/wordpress/wp-json/wp/v2/posts?_embed&per_page=5&page=1") \
    endpoint(private, categoryFilterBlogs, "/wp-json/wp/v2/posts?_embed") \
    endpoint(private, getAllCategory, "/wp-json/wp/v2/categories?_fields=name,slug,id") \
    endpoint(private, getAllYoutubeVideo, "/youtube") \
    endpoint(private, getAllYoutubeCategory, "/youtube/category") \
    endpoint(private, sendAnalytics, "/user/activity/details") \
    endpoint(private, alertNotificationBanner, "/alert-notification/dravell") \
    endpoint(private, userAgentApi, "/user/agent/tag") \
    endpoint(private, taxFormApi, "/tax-form") \
    endpoint(private, settingApi, "/setting") \
    endpoint(private, personalInformationApi, "/personal") \
    endpoint(private, resetPasswordApi, "/users/createPassword") \
    endpoint(private, profileUpdateApi, "/users") \
    endpoint(private, profileUpdateSettingApi, "/setting/user") \
    endpoint(private, passwordUpdateApi, "/users/changePassword") \
    endpoint(private, removeCartItem, "/payment/cart/remove") \
    endpoint(private, atl_finder, "/fbr/atl/inquiry") \
    endpoint(private, documentDownloadApi, "/download/document") \
    endpoint(public, incomeTaxApi, "/income-tax") \
    endpoint(public, propertyCheckUncheckApi, "/income-tax/property") \
    endpoint(public, agricultureApi, "/income-tax/agricultural") \
    endpoint(public, pensionApi, "/income-tax/pension") \
    endpoint(public, commissionApi, "/income-tax/commission") \
    endpoint(public, professionalApi, "/income-tax/professional") \
    endpoint(public, businessApi, "/income-tax/business") \
    endpoint(public, aopApi, "/income-tax/aop") \
    endpoint(public, profitOnSavingApi, "/income-tax/profit-on-savings") \
    endpoint(public, dividendApi, "/income-tax/dividend") \
    endpoint(public, gainApi, "/income-tax/capital-gain") \
    endpoint(public, propertyCapitalGain, "/income-tax/property-capital-gain") \
    endpoint(public, freelancerApi, "/income-tax/freelancer") \
    endpoint(public, calculatedTaxApi, "/salary/tax/calculator") \
    endpoint(public, salaryApi, "/salary") \
    endpoint(public, getntnRegistration, "/ntn-registration") \
    endpoint(public, aopPartnershipRegistration, "/ntn/aop-registration") \
    endpoint(public, soleProperietorRegistration, "/ntn/sole-proprietor") \
    endpoint(public, addBusinessRegistration, "/ntn/add-business") \
    endpoint(public, removeBusinessRegistration, "/ntn/remove-business") \
    endpoint(public, traderTaxApi, "/income-tax/trader") \
    endpoint(public, dealerTaxApi, "/income-tax/dealer") \
    endpoint(public, wholeSalerTaxApi, "/income-tax/wholesaler") \
    endpoint(public, manufacturerTaxApi, "/income-tax/manufacturer") \
    endpoint(public, importerTaxApi, "/income-tax/importer") \
    endpoint(public, exporterTaxApi, "/income-tax/exporter") \
    endpoint(public, freelancerTaxApi, "/income-tax/freelancer") \
    endpoint(public, professionalTaxApi, "/income-tax/professional") \
    endpoint(public, pensionTaxApi, "/income-tax/pension") \
    endpoint(public, agriculturalTaxApi, "/income-tax/agricultural") \
    endpoint(public, commissionTaxApi, "/income-tax/commission") \
    endpoint(public, propertyRentApi, "/income-tax/property-rent") \
    endpoint(public, profitSavingBehboodApi, "/income-tax/behbood") \
    endpoint(public, profitSavingPensionerBenefitApi, "/income-tax/pensioner-benefit") \
    endpoint(public, profitSavingBankDepositApi, "/income-tax/profit-on-bank-deposit") \
    endpoint(public, profitSavingGovtSchemeApi, "/income-tax/govt-scheme") \
    endpoint(public, investmentApi, "/income-tax/investment") \
    endpoint(public, investmentDividendApi, "/income-tax/dividend") \
    endpoint(public, investmentCapitalGainApi, "/income-tax/capital-gain") \
    endpoint(public, investmentBonusApi, "/income-tax/bonus") \
    endpoint(public, otherIncomeFlowApi, "/income-tax/other-inflow") \
    endpoint(public, apiIPGCardPayment, "/ipg/register") \
    endpoint(public, payFastSettingApi, "/payment/cart/setting") \
    endpoint(public, payFastCUsomerValidationApi, "/pay-fast/customer/validation") \
    endpoint(public, payFastInitializeApi, "/pay-fast/payment/initialize") \
    endpoint(public, ipgPaymentApi, "/ipg/register") \
    endpoint(public, easyPaisaApi, "/easy-paisa/initiate/transaction") \
    endpoint(public, ibftApi, "/ibft/request") \
    endpoint(public, foreeInitialize, "/payment/foree/initialize") \
    endpoint(public, foreeFinalize, "/payment/foree/finalize") \
    endpoint(public, taxCreditApi, "/tax-credit") \
    endpoint(public, taxDeductedApi, "/tax-deducted") \
    endpoint(public, taxDeductedBankTransactionApi, "/tax-deducted/bank-transaction") \
    endpoint(public, taxDeductedVehicleApi, "/tax-deducted/vehicle") \
    endpoint(public, taxDeductedUtilitiesApi, "/tax-deducted/utilities") \
    endpoint(public, taxDeductedOthersApi, "/tax-deducted/other") \
    endpoint(public, openingWealthApi, "/opening-wealth") \
    endpoint(public, wealthStatementApi, "/wealth-statement") \
    endpoint(public, wealthStatementPropertyApi, "/wealth-statement/property") \
    endpoint(public, wealthStatementBankAssetApi, "/wealth-statement/bank-account") \
    endpoint(public, wealthStatementVehicleApi, "/wealth-statement/vehicle") \
    endpoint(public, wealthStatementInsuranceApi, "/wealth-statement/insurance") \
    endpoint(public, wealthStatementPossessionsApi, "/wealth-statement/personal-possessions") \
    endpoint(public, wealthStatementForeignAssetApi, "/wealth-statement/foreign-assets") \
    endpoint(public, wealthStatementCashAssetApi, "/wealth-statement/cash-assets") \
    endpoint(public, wealthStatementOtherAssetsApi, "/wealth-statement/other-assets") \
    endpoint(public, wealthStatementBankLoanApi, "/wealth-statement/bank-loan") \
    endpoint(public, wealthStatementOtherLiabilitiesApi, "/wealth-statement/other-liabilities") \
    endpoint(public, expenseModuleApi, "/expense") \
    endpoint(public, reconciliationModuleApi, "/reconciliation") \
    endpoint(public, termsAndConditionsApi, "/termsAndConditions") \
    endpoint(public, taxFormAgreeApi, "/taxform") \
    endpoint(public, pieChartDataApi, "/taxform") \
    endpoint(public, pieChartApi, "/expense/pie-chart") \
    endpoint(public, nccplApi, "/nccpl/request") \
    endpoint(public, removeNtnRegistered, "/ntn-registration/registered") \
    endpoint(public, logOut, "/log-out") \
    endpoint(public, taxCalculatorYearApi, "/salary/tax/calculator/years") \
    endpoint(private, businessTaxYearsApi, "/business/tax-form/year") \
    endpoint(public, taxFormBusinessApi, "/business/tax-form/") \
    endpoint(public, taxFormBusinessApiGet, "/business/tax-form") \
    endpoint(public, businessTermsConditonApi, "/terms-and-condition") \
    endpoint(public, familyRelations, "/user/profile/setting") \
    endpoint(public, addNewAccountApi, "/user/profile") \
    endpoint(public, usaServiceApi, "/usa-services") \
    endpoint(public, companyRegistrationApi, "/company-registration") \
    endpoint(public, einRegistrationApi, "/ein") \
    endpoint(public, bankAccountApi, "/bank-account") \
    endpoint(public, completeFormationApi, "/complete-company-formation") \
    endpoint(public, registrationITINApi, "/itin-registration") \
    endpoint(public, taxFilingStateApi, "/tax-filing-state") \
    endpoint(public, taxFilingFederalApi, "/tax-filing-federal") \
    endpoint(public, trademarkRegistrationApi, "/trademark-registration") \
    endpoint(public, generalSaleTaxApi, "/sales/tax/registration") \
    endpoint(public, salesTaxRegistrationSettingApi, "/sales/tax/registration/setting") \
    endpoint(public, dravellServiceChargesApi, "/dravell-services") \
    endpoint(public, accountDeletionApi, "/setting/user") \
    endpoint(public, requestForCallApi, "/suggestUs") \
    endpoint(public, loadUSerProfile, "/user/profile") \
    endpoint(public, attachProfileVerify, "/user/profile/attach") \
    endpoint(public, attachProfile, "/user/profile/code") \
    endpoint(public, getAllAuthorizerApi, "/user/authorizer/setting") \
    endpoint(public, getEmSetup, "/em/setup") \
    endpoint(public, syncEMData, "/em/syncData") \
    endpoint(public, userChatSetting, "/user/chat/setting")

// Visibility of an endpoint field as a Boolean, for the rows below.
#define ZORVANE_HOST_ENDPOINT_IS_PRIVATE_private true
// For example, endpoint(public, logOut, "/log-out") pastes to
// ZORVANE_HOST_ENDPOINT_IS_PRIVATE_public and so gets false. An entry written with protected would
// paste to a name defined nowhere and fail to compile, which limits visibility to these two words.
#define ZORVANE_HOST_ENDPOINT_IS_PRIVATE_public false

namespace zorvane {

// One row of the host endpoint list: what ApiClient declares for it.
struct HostEndpoint {
    // The member's identifier, stringised from the list token by the row macro, for example
    // "loginApi". It reliably tells apart rows whose values match.
    std::string_view name;
    // The declared text, a string literal viewed in place, so the view never dangles. Values are
    // not unique: promocodeapi and paymentApi are both "/payment/cart", and calculatedTaxApi
    // repeats salaryTaxCalculator's "/salary/tax/calculator". taxFormBusinessApi
    // ("/business/tax-form/") and taxFormBusinessApiGet ("/business/tax-form") differ only by the
    // trailing slash. Some paths already carry a query, such as categoryFilterBlogs
    // ("/wp-json/wp/v2/posts?_embed"), so any further parameters must be joined with "&".
    std::string_view value;
    // Whether the client declares the field under private:. Every row made from the list sets this
    // flag, so the default false matters only for rows built by hand. Position in the list does
    // not decide it: businessTaxYearsApi sits among public entries but is private, and the two
    // "/setting/user" rows differ here, with profileUpdateSettingApi private and
    // accountDeletionApi public.
    bool isPrivate = false;
};

} // namespace zorvane

// Expansions of the list: a read-only field of the client (its access written before it), and a row.
#define ZORVANE_HOST_ENDPOINT_FIELD(access, member, text) \
  access:                                                 \
    const std::string member = text;
// Expands to a braced HostEndpoint followed by a comma, so expanding the whole list inside a
// braced initialiser gives one element per entry, and the comma after the last one is allowed
// there. For example, endpoint(private, loginApi, "/auth") becomes
// ::zorvane::HostEndpoint{"loginApi", "/auth", true},. The leading :: lets the rows be expanded
// inside any namespace.
#define ZORVANE_HOST_ENDPOINT_ROW(access, member, text) \
    ::zorvane::HostEndpoint{#member, text, ZORVANE_HOST_ENDPOINT_IS_PRIVATE_##access},
