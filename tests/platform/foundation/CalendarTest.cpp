/*
 * Checks Calendar weekday numbering, day arithmetic across a time-zone change, the calendar taken
 * from the device and lookup by identifier. gregorianIn builds a Gregorian calendar in a named
 * zone, and every moment is a number of seconds since 1970 counted from a known Sunday midnight in
 * UTC, so each case is an offset in hours and days.
 */
#include "platform/foundation/Calendar.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace zorvane {
namespace {

Date unix(double seconds) { return Date::fromTimeIntervalSince1970(seconds); }

// 2024-03-03T00:00:00Z, a Sunday.
constexpr double sundayMidnightUTC = 1709424000.0;
constexpr double hour = 3600.0;
constexpr double day = 24 * hour;

Calendar gregorianIn(const char* zone) {
    auto calendar = Calendar::gregorian();
    // The optional is dereferenced unchecked, so only zone names that exist may be passed.
    calendar.setTimeZone(*TimeZone::named(zone));
    return calendar;
}

struct WeekdayCase {
    const char* zone;
    double unixSeconds;
    int weekday;
};

TEST(CalendarWeekday, countsFromSundayInTheCalendarsZone) {
    // Weekday 1 is Sunday and 7 is Saturday, counted in the calendar's zone: Sunday 00:00 UTC plus
    // 2 hours is Saturday 21:00 in New York at UTC-5, giving 7.
    const WeekdayCase cases[] = {
        {"UTC", sundayMidnightUTC, 1},
        {"UTC", sundayMidnightUTC + 6 * day + 23 * hour, 7},
        {"UTC", sundayMidnightUTC + 2 * day + 20 * hour, 3},          // Tuesday 20:00 UTC ...
        {"Asia/Karachi", sundayMidnightUTC + 2 * day + 20 * hour, 4}, // ... is Wednesday 01:00 in Karachi
        {"America/New_York", sundayMidnightUTC + 2 * hour, 7},        // Saturday evening in New York
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gregorianIn(c.zone).weekday(unix(c.unixSeconds)), c.weekday) << c.zone << " " << c.unixSeconds;
    }
}

TEST(CalendarWeekday, ignoresTheLocalesFirstDayOfWeek) {
    for (const char* locale : {"fr_FR", "th_TH", "fa_IR", "ar_SA"}) {
        // These locales start their week on other days, yet Sunday must still be weekday 1.
        testing::TestEnvironment device({.locale = locale, .zone = "UTC"});
        EXPECT_EQ(Calendar::current().weekday(unix(sundayMidnightUTC + hour)), 1) << locale;
    }
}

TEST(CalendarAdding, movesByCalendarDaysKeepingTheClockTime) {
    const auto utc = gregorianIn("UTC");
    const Date withFraction = unix(sundayMidnightUTC + 0.25);
    EXPECT_EQ(utc.adding(0, withFraction), withFraction);
    EXPECT_EQ(utc.adding(-1, withFraction), unix(sundayMidnightUTC - day + 0.25));
    // 31 January 2024 10:00 UTC plus one day is 1 February.
    EXPECT_EQ(utc.adding(1, unix(1706695200.0)), unix(1706695200.0 + day));

    // New York springs forward on 10 March 2024: noon to noon is 23 hours.
    const double saturdayNoonNewYork = 1710003600.0; // 2024-03-09T12:00-05:00
    // adding counts calendar days, not 24-hour blocks: across the spring-forward night the result
    // is only 23 hours later, still noon on the local clock.
    EXPECT_EQ(gregorianIn("America/New_York").adding(1, unix(saturdayNoonNewYork)),
              unix(saturdayNoonNewYork + 23 * hour));
}

TEST(CalendarCurrent, followsTheDeviceUnlessInjected) {
    {
        testing::TestEnvironment device({.locale = "th_TH", .zone = "Asia/Bangkok"});
        EXPECT_EQ(Calendar::current().identifier(), "buddhist");
        EXPECT_EQ(Calendar::current().timeZone().identifier(), "Asia/Bangkok");
        // An injected calendar replaces the device's; once this scope ends, the current calendar
        // follows the new device again.
        Calendar::setCurrent(Calendar::gregorian());
        EXPECT_EQ(Calendar::current().identifier(), "gregorian");
    }
    testing::TestEnvironment device({.locale = "en_US", .zone = "UTC"});
    EXPECT_EQ(Calendar::current().identifier(), "gregorian");
}

TEST(CalendarNamed, acceptsCalendarSystemsIcuKnows) {
    for (const char* id : {"gregorian", "buddhist", "persian", "japanese", "islamic-umalqura"}) {
        ASSERT_TRUE(Calendar::named(id)) << id;
        EXPECT_EQ(Calendar::named(id)->identifier(), id);
    }
    // Unknown and empty identifiers give nullopt rather than a fallback calendar.
    EXPECT_EQ(Calendar::named("klingon"), std::nullopt);
    EXPECT_EQ(Calendar::named(""), std::nullopt);
}

} // namespace
} // namespace zorvane
