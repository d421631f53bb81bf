/*
 * Checks the host's text-constant classes through their NamedText tables. It covers each table's
 * row count and unique names, APPLocalize's localisation keys and writable fields, and how the
 * APPLocalize and Constants records copy. It also fixes the byte lengths and equalities of message
 * texts, the difference between the two business tax forms, and the output of each DateFormat
 * pattern for one fixed instant. tables() pairs each class's table with its expected row count and
 * drives the first test. The other tests read the classes' members directly.
 */
#include "host_constants/APPLocalize.h"
#include "host_constants/BUSINESSINCORPORATION.h"
#include "host_constants/BUSINESSTAXFORM.h"
#include "host_constants/BUSINESSTAXFORMNEW.h"
#include "host_constants/BusinessAccountBean.h"
#include "host_constants/BusinessTaxBean.h"
#include "host_constants/BusinessTaxUploadBean.h"
#include "host_constants/CATEGORIES.h"
#include "host_constants/Constants.h"
#include "host_constants/DateFormat.h"
#include "host_constants/ERROR_MESSAGE.h"
#include "host_constants/FamilyAccountBean.h"
#include "host_constants/HEADER.h"
#include "host_constants/Keys.h"
#include "host_constants/MENU.h"
#include "host_constants/MESSAGE.h"
#include "host_constants/NAVBARCOLOR.h"
#include "host_constants/OTHER.h"
#include "host_constants/USASERVICES.h"
#include "platform/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// type names the class in failure traces. rows views the class's table without copying it, and
// count is the expected row total checked against rows.size().
struct Table {
    const char* type;
    std::span<const NamedText> rows;
    std::size_t count;
};

// The function-local static is built once, on the first call, and every test that calls tables()
// shares it.
const std::vector<Table>& tables() {
    static const std::vector<Table> all{
        {"APPLocalize", APPLocalize::fields, 227},
        {"ERROR_MESSAGE", ERROR_MESSAGE::members, 11},
        {"MESSAGE", MESSAGE::members, 21},
        {"CATEGORIES", CATEGORIES::members, 19},
        {"MENU", MENU::members, 10},
        {"BUSINESSINCORPORATION", BUSINESSINCORPORATION::members, 4},
        {"HEADER", HEADER::members, 4},
        {"OTHER", OTHER::members, 9},
        {"USASERVICES", USASERVICES::members, 8},
        {"BUSINESSTAXFORM", BUSINESSTAXFORM::members, 6},
        {"BUSINESSTAXFORMNEW", BUSINESSTAXFORMNEW::members, 6},
        {"FamilyAccountBean", FamilyAccountBean::members, 2},
        {"BusinessAccountBean", BusinessAccountBean::members, 2},
        {"BusinessTaxUploadBean", BusinessTaxUploadBean::members, 2},
        {"BusinessTaxBean", BusinessTaxBean::members, 2},
        {"Keys", Keys::fields, 25},
        {"DateFormat", DateFormat::fields, 8},
        {"NAVBARCOLOR", NAVBARCOLOR::members, 2},
        {"Constants", Constants::fields, 9},
    };
    return all;
}

TEST(HostTextTablesTest, EveryTableHasItsMembersOnceEach) {
    for (const auto& table : tables()) {
        SCOPED_TRACE(table.type);
        // A count mismatch is reported without stopping the duplicate-name check that follows,
        // which prints the repeated name.
        EXPECT_EQ(table.rows.size(), table.count);
        std::set<std::string_view> names;
        for (const auto& row : table.rows)
            EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
}

// Most APPLocalize fields hold "localize." followed by their own name. The eight exceptions are
// listed by 1-based position in table order, and found must match them in that same order.
TEST(HostTextTablesTest, LocalisationKeysFollowTheirRuleExceptForEightFields) {
    struct Exception {
        std::size_t position; // from 1
        std::string_view name;
        std::string_view value;
    };
    const std::vector<Exception> exceptions{
        {11, "PureVeg", "Pure veg"},
        {12, "Offer", "Offer"},
        {16, "empty", ""},
        {19, "countryCode", "PK"},
        {20, "countryPickerTitle", "Country Picker"},
        {21, "countryNumber", "+92"},
        {30, "delet", "localize.delete"},
        {150, "deleteAddress", "Are you sure want to delete this address?"},
    };
    const auto& fields = APPLocalize::fields;
    std::vector<Exception> found;
    std::set<std::string_view> keys;
    std::size_t keyed = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& field = fields[i];
        if (field.text != "localize." + std::string(field.name)) found.push_back({i + 1, field.name, field.text});
        if (field.text.starts_with("localize.")) {
            ++keyed;
            keys.insert(field.text);
        }
        // Only positions 19 to 21, which are countryCode, countryPickerTitle and countryNumber,
        // may be flagged writable.
        EXPECT_EQ(field.writable, i + 1 >= 19 && i + 1 <= 21) << field.name;
    }
    ASSERT_EQ(found.size(), exceptions.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].position, exceptions[i].position);
        EXPECT_EQ(found[i].name, exceptions[i].name);
        EXPECT_EQ(found[i].value, exceptions[i].value);
    }
    // Of 227 fields, 219 follow the rule, and delet's "localize.delete" also begins with
    // "localize.", giving 220. Only 219 of those are distinct because delet's text repeats the key
    // of the field named delete, spelt delete_ in C++.
    EXPECT_EQ(keyed, 220u);
    EXPECT_EQ(keys.size(), 219u);
    // Field names that are C++ keywords are spelt with "_" but keep their own names in the table.
    EXPECT_EQ(fields[80].name, "delete");
    EXPECT_EQ(APPLocalize::delete_, APPLocalize::delet);
    EXPECT_EQ(APPLocalize::register_, "localize.register");
    EXPECT_EQ(fields.front().name, "reorder");
    EXPECT_EQ(fields.back().text, "localize.enterOtp");
    // The names differ only in letter case and the texts must differ, so the two fields cannot be
    // merged.
    EXPECT_NE(APPLocalize::MobileNumber, APPLocalize::mobileNumber);
}

// The writable country fields belong to each record. Constructor arguments are stored exactly as
// given, with spaces and empty text kept, and the defaults are "PK", "Country Picker" and "+92".
TEST(HostTextTablesTest, WritableFieldsAreTheRecordsOwn) {
    struct Case {
        const char* name;
        APPLocalize record;
        std::string countryCode, countryPickerTitle, countryNumber;
    };
    const std::vector<Case> cases{
        {"made plainly", APPLocalize(), "PK", "Country Picker", "+92"},
        {"a code only", APPLocalize("AE"), "AE", "Country Picker", "+92"},
        {"every argument, unchecked", APPLocalize(" ae ", "", "971"), " ae ", "", "971"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record.countryCode, c.countryCode);
        EXPECT_EQ(c.record.countryPickerTitle, c.countryPickerTitle);
        EXPECT_EQ(c.record.countryNumber, c.countryNumber);
    }
    // localizestring() returns a reference to one shared record equal to a default-built one. A
    // copy of it can be changed while the shared record keeps "+92".
    EXPECT_EQ(APPLocalize::localizestring(), APPLocalize());

    APPLocalize copy = APPLocalize::localizestring();
    copy.countryNumber = "+1";
    EXPECT_EQ(APPLocalize::localizestring().countryNumber, "+92");
    EXPECT_EQ(&APPLocalize::localizestring(), &APPLocalize::localizestring());

    // Constants follows the same pattern through string(): Constants("AE") equals a default copy
    // with only countryCode changed, and exactly one Constants field is flagged writable.
    Constants constants = Constants::string();
    constants.countryCode = "AE";
    EXPECT_EQ(Constants::string().countryCode, "PK");
    EXPECT_EQ(Constants("AE"), constants);
    EXPECT_EQ(Constants("AE").uploadFileName, "avatar");
    EXPECT_EQ(Constants::string(), Constants());
    EXPECT_EQ(Constants::empty.size(), 0u);
    const auto writable = std::count_if(Constants::fields.begin(), Constants::fields.end(),
                                        [](const NamedText& f) { return f.writable; });
    EXPECT_EQ(writable, 1);
    EXPECT_FALSE(withSchedule);
}

TEST(HostTextTablesTest, MessageTextsKeepTheirBlanksAndRelations) {
    struct Length {
        std::string_view text;
        std::size_t bytes;
    };
    // The lengths are in bytes, so any edit to these texts, even to one space, fails here.
    for (const auto& c : {Length{MESSAGE::pensionHelpTip, 439}, Length{MESSAGE::freelancerHelpTip, 566},
                          Length{MESSAGE::moreThan3Years, 19}, Length{MESSAGE::thirtyjune, 13}}) {
        EXPECT_EQ(c.text.size(), c.bytes) << c.text.substr(0, 20);
    }
    const auto longest = std::max_element(MESSAGE::members.begin(), MESSAGE::members.end(),
                                          [](const auto& a, const auto& b) { return a.text.size() < b.text.size(); });
    EXPECT_EQ(longest->name, "freelancerHelpTip");
    // freelancerHelpTip is the longest MESSAGE text. It begins with the whole of
    // freelancerHelpTip2023, followed by blank lines and the next paragraph.
    EXPECT_TRUE(MESSAGE::freelancerHelpTip.starts_with(MESSAGE::freelancerHelpTip2023));
    EXPECT_TRUE(MESSAGE::freelancerHelpTip.substr(MESSAGE::freelancerHelpTip2023.size())
                    .starts_with(" \n \n Similarly, Profits and gains of startups"));
    // Each pair shares one text, so changing only one side of a pair breaks these checks.
    EXPECT_EQ(ERROR_MESSAGE::fbDeniedEmailAccess, ERROR_MESSAGE::fbNoEmail);
    EXPECT_EQ(MESSAGE::notificationPanel, HEADER::Notification);
}

// The two forms are compared row by row by position. Names must line up, and only Imports and
// Exports, in that order, may have different texts.
TEST(HostTextTablesTest, TheTwoBusinessTaxFormsDifferOnlyInImportsAndExports) {
    ASSERT_EQ(BUSINESSTAXFORM::members.size(), BUSINESSTAXFORMNEW::members.size());
    std::vector<std::string_view> differing;
    for (std::size_t i = 0; i < BUSINESSTAXFORM::members.size(); ++i) {
        EXPECT_EQ(BUSINESSTAXFORM::members[i].name, BUSINESSTAXFORMNEW::members[i].name);
        if (BUSINESSTAXFORM::members[i].text != BUSINESSTAXFORMNEW::members[i].text)
            differing.push_back(BUSINESSTAXFORM::members[i].name);
    }
    EXPECT_EQ(differing, (std::vector<std::string_view>{"Imports", "Exports"}));
}

TEST(HostTextTablesTest, DatePatternsFormatAsTheirPatternsSayNotAsTheirNamesSuggest) {
    // 2001-02-03 04:05:06 UTC, a Saturday.
    const Date date(33 * 86400 + 4 * 3600 + 5 * 60 + 6);
    // expected[i] belongs to DateFormat::fields[i] by position, so reordering the table fails this
    // test. The date is 33 whole days after the start of 2001, plus 4 h 5 min 6 s, formatted
    // through DateFormatter::machine.
    const std::vector<std::string_view> expected{
        "2001-02-03 04:05:06", "Feb 03, 2001 04:05:06 AM", "04:05 AM - 03:Feb:2001", "03-02-2001 04:05AM",
        "03 Feb 2001",         "04 : 05 AM",               "03-02-2001",             "Sat,Feb 3,4:05 AM",
    };
    ASSERT_EQ(DateFormat::fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(DateFormat::fields[i].name);
        EXPECT_EQ(DateFormatter::machine(std::string(DateFormat::fields[i].text)).string(date), expected[i]);
    }
}

} // namespace
} // namespace zorvane
