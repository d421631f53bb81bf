#include "platform/foundation/DateFormatter.h"

#include <chrono>
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace zorvane {
namespace {

// A UTC moment computed without ICU, so that the expectations do not come from the code under test.
Date utcDate(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days days{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    const auto unixSeconds = duration_cast<seconds>(days.time_since_epoch()).count() + hour * 3600 + minute * 60 + second;
    return Date::fromTimeIntervalSince1970(double(unixSeconds));
}

const Date sample = utcDate(2024, 3, 5, 14, 7, 9); // a Tuesday

struct DisplayCase {
    const char* locale;
    const char* zone;
    const char* pattern;
    const char* expected;
};

class DateFormatterDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DateFormatterDisplay, writesInTheDevicesLocaleZoneAndCalendar) {
    const auto& c = GetParam();
    testing::TestEnvironment device({.locale = c.locale, .zone = c.zone});
    DateFormatter formatter(c.pattern);
    EXPECT_EQ(formatter.string(sample), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, DateFormatterDisplay,
    ::testing::Values(DisplayCase{"en", "Asia/Karachi", "dd MMM yy h:mm a", "05 Mar 24 7:07 PM"},
                      DisplayCase{"en", "Asia/Karachi", "hh:mm aa", "07:07 PM"},
                      DisplayCase{"en_US", "America/New_York", "h:mm a", "9:07 AM"},
                      DisplayCase{"en_US", "UTC", "E, d MMM yyyy", "Tue, 5 Mar 2024"},
                      DisplayCase{"en_US", "Asia/Karachi", "MM/dd/yyyy hh:mm:ss", "03/05/2024 07:07:09"},
                      DisplayCase{"en_GB", "Pacific/Auckland", "dd/MM/yyyy", "06/03/2024"},
                      DisplayCase{"en_US", "UTC", "yyyyMMddhhmmsss", "202403050207009"},
                      DisplayCase{"en_US", "Asia/Karachi", "yyyyMMdd_HHmmss", "20240305_190709"},
                      DisplayCase{"fr_FR", "Europe/Paris", "E, d MMM yyyy HH:mm", "mar., 5 mars 2024 15:07"},
                      // Thai devices count Buddhist years; the device's calendar applies.
                      DisplayCase{"th_TH", "Asia/Bangkok", "yyyy-MM-dd", "2567-03-05"}));

// Machine texts keep ASCII digits, the Gregorian year and English names on every device.
class DateFormatterMachine : public ::testing::TestWithParam<const char*> {};

TEST_P(DateFormatterMachine, isUnaffectedByTheDeviceLocale) {
    testing::TestEnvironment device({.locale = GetParam(), .zone = "Asia/Karachi"});
    const auto iso = DateFormatter::machine("yyyy-MM-dd'T'HH:mm:ss");
    EXPECT_EQ(iso.string(sample), "2024-03-05T14:07:09");
    EXPECT_EQ(iso.date("2024-03-05T14:07:09"), sample);

    const auto local = DateFormatter::machine("EEE dd MMM yyyy hh:mm a", TimeZone::current());
    EXPECT_EQ(local.string(sample), "Tue 05 Mar 2024 07:07 PM");
    EXPECT_EQ(local.date("Tue 05 Mar 2024 07:07 PM"), utcDate(2024, 3, 5, 14, 7, 0));
}

INSTANTIATE_TEST_SUITE_P(Locales, DateFormatterMachine,
                         ::testing::Values("en_US", "ar", "ar_SA", "th_TH", "fa_IR", "ja_JP@calendar=japanese"));

TEST(DateFormatterMachineContrast, theSamePatternFollowsTheDeviceWhenNotMachine) {
    // Guards the table above: these devices really do write other digits or years by default.
    for (const char* locale : {"ar", "th_TH", "fa_IR"}) {
        testing::TestEnvironment device({.locale = locale, .zone = "UTC"});
        EXPECT_NE(DateFormatter("yyyy-MM-dd'T'HH:mm:ss").string(sample), "2024-03-05T14:07:09") << locale;
    }
}

TEST(DateFormatterParse, readsWholeTextsStrictly) {
    testing::TestEnvironment device({.locale = "en_US", .zone = "Asia/Karachi"});
    const auto iso = DateFormatter::machine("yyyy-MM-dd'T'HH:mm:ss");
    EXPECT_EQ(iso.date("2024-03-05T07:08:09"), utcDate(2024, 3, 5, 7, 8, 9));
    for (const char* text : {
             "2024-03-05T14:07:09.5",  // a fraction
             "2024-03-05T14:07:09Z",   // a zone designator
             "2024-03-05T14:07:09+05:00",
             "2024-03-05 14:07:09",    // a blank for "T"
             "2024-03-05T14:07:09 ",   // trailing text
             "2024-03-05T14:07:09abc",
             " 2024-03-05T14:07:09",   // blanks ICU would skip
             "2024-03-05T 14:07:09",
             "02024-03-05T14:07:09",   // a leading zero ICU would take
             "2024-3-5T14:07:09",      // short fields
             "2024-03-05T14:07",       // too short
             "2024-02-30T10:00:00",    // no such day
             "2024-03-05T24:30:00",    // no such hour
             "",
         }) {
        EXPECT_EQ(iso.date(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(DateFormatterParse, readsDisplayTextsInTheDevicesZone) {
    testing::TestEnvironment device({.locale = "en", .zone = "Asia/Karachi"});
    EXPECT_EQ(DateFormatter("dd MMM yy h:mm a").date("05 Mar 24 7:07 PM"), utcDate(2024, 3, 5, 14, 7, 0));
    EXPECT_EQ(DateFormatter("dd MMM yy h:mm a").date("05 Mar 24 7:07 XM"), std::nullopt);
    // A weekday that does not match the date.
    EXPECT_EQ(DateFormatter("E, d MMM yyyy").date("Tue, 5 Mar 2024"), utcDate(2024, 3, 4, 19, 0, 0));
    EXPECT_EQ(DateFormatter("E, d MMM yyyy").date("Mon, 5 Mar 2024"), std::nullopt);

    // A clock time alone is read on the first day of 1970 in the device's zone, then written in UTC.
    const auto clock = DateFormatter("h:mm a").date("7:07 PM");
    ASSERT_TRUE(clock);
    EXPECT_EQ(DateFormatter::machine("H:mm:ss").string(*clock), "14:07:00");
}

TEST(DateFormatterProperties, defaultToTheDeviceAndRebuildWhenChanged) {
    testing::TestEnvironment device({.locale = "th_TH", .zone = "Asia/Bangkok"});
    DateFormatter formatter("yyyy HH:mm");
    EXPECT_EQ(formatter.timeZone().identifier(), "Asia/Bangkok");
    EXPECT_EQ(formatter.locale().identifier(), "th_TH");
    EXPECT_EQ(formatter.calendar().identifier(), "buddhist");
    EXPECT_EQ(formatter.string(sample), "2567 21:07");

    formatter.setTimeZone(TimeZone::utc());
    EXPECT_EQ(formatter.string(sample), "2567 14:07");
    // Without a calendar of its own, the formatter takes the new locale's.
    formatter.setLocale(Locale::named("en_US"));
    EXPECT_EQ(formatter.calendar().identifier(), "gregorian");
    EXPECT_EQ(formatter.string(sample), "2024 14:07");
    formatter.setPattern("yy");
    EXPECT_EQ(formatter.string(sample), "24");

    // A calendar that was set stays when the locale changes.
    formatter.setCalendar(*Calendar::named("buddhist"));
    formatter.setLocale(Locale::named("fr_FR"));
    EXPECT_EQ(formatter.calendar().identifier(), "buddhist");
    EXPECT_EQ(formatter.string(sample), "67");
}

TEST(DateFormatterProperties, copiesAreIndependent) {
    const auto original = DateFormatter::machine("HH:mm");
    EXPECT_EQ(original.string(sample), "14:07");
    auto copy = original;
    copy.setTimeZone(*TimeZone::named("Asia/Karachi"));
    EXPECT_EQ(copy.string(sample), "19:07");
    EXPECT_EQ(original.string(sample), "14:07");
}

TEST(DateFormatterProperties, anUnusablePatternWritesNothingAndReadsNothing) {
    const auto formatter = DateFormatter::machine("yyyy tt");
    EXPECT_EQ(formatter.string(sample), "");
    EXPECT_EQ(formatter.date("2024"), std::nullopt);
}

} // namespace
} // namespace zorvane
