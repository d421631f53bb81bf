/*
 * Pins down the chat's time-text helpers. Server timestamps are written and read as UTC text in
 * one fixed shape, whatever the device locale or zone. ISO text becomes 12-hour clock text in a
 * given zone, and local clock text becomes a UTC time of day using that calendar day's offset.
 * Device locale and zone are forced through scoped settings. Calls that read "now" take it from a
 * manual main-loop clock, so no result depends on the machine running the test.
 */
#include "chat/ChatTimeTexts.h"

#include "platform/foundation/ScopedDeviceSettings.h"
#include "platform/runloop/ScopedManualMainLoop.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvane {
namespace {

// 2024-03-05T07:08:09Z
const Date tuesdayMorning = Date::fromTimeIntervalSince1970(1709622489);
// One second before the UTC day ends: a formatter that used the device zone would already print
// the next day's date on zones east of UTC.
const Date lastSecondOfTuesday = Date::fromTimeIntervalSince1970(1709683199);

struct Device {
    const char* locale;
    const char* zone;
};
// Devices whose own formatting would change digits, years or the day.
const Device devices[] = {
    {"th_TH", "Asia/Bangkok"},
    {"ar_EG", "Africa/Cairo"},
    {"fa_IR", "Asia/Tehran"},
    {"en_US", "Pacific/Kiritimati"},
    {"en_US", "America/New_York"},
};

// For every device, the output keeps Western digits and a Gregorian year, and the day stays the
// same as in UTC.
TEST(ChatTimeTextsTest, CurrentTimeIsServerTextInUtcWhateverTheDevice) {
    for (const auto& device : devices) {
        ScopedDeviceSettings settings(device.locale, device.zone);
        SCOPED_TRACE(device.zone);
        EXPECT_EQ(getCurretDateTime(tuesdayMorning), "2024-03-05T07:08:09");
        // Already Wednesday on most of these devices; still Tuesday in UTC.
        EXPECT_EQ(getCurretDateTime(lastSecondOfTuesday), "2024-03-05T23:59:59");
        // One second later the UTC date rolls over, which shows the text follows UTC and not the
        // device zone.
        EXPECT_EQ(getCurretDateTime(lastSecondOfTuesday.addingTimeInterval(1)), "2024-03-06T00:00:00");
    }
}

TEST(ChatTimeTextsTest, CurrentTimeFollowsTheMainLoopsClock) {
    ScopedDeviceSettings settings("en_US", "Asia/Karachi");
    ScopedManualMainLoop loop(tuesdayMorning);
    // The clock moves 1 h 1 s past 07:08:09, giving 08:08:10. The Karachi device zone has no
    // effect on the result.
    loop.advance(3600 + 1);
    const std::string text = getCurretDateTime();
    EXPECT_EQ(text, "2024-03-05T08:08:10");
    // Nineteen characters: seconds are present, and there are no fractional digits or zone suffix.
    EXPECT_EQ(text.size(), 19u);
}

TEST(ChatTimeTextsTest, ServerTimesReadAsUtcOnEveryDevice) {
    for (const auto& device : devices) {
        ScopedDeviceSettings settings(device.locale, device.zone);
        SCOPED_TRACE(device.zone);
        EXPECT_EQ(convertTimeStampToDate("2024-03-05T07:08:09"), tuesdayMorning);
        // Only the exact date, "T", time-with-seconds shape parses. Empty text, a space separator,
        // fractional seconds or missing seconds all give no date.
        for (const char* text : {"", "2024-03-05 07:08:09", "2024-03-05T07:08:09.5", "2024-03-05T07:08"}) {
            EXPECT_EQ(convertTimeStampToDate(text), std::nullopt) << text;
        }
    }
}

TEST(ChatTimeTextsTest, IsoTextBecomesClockTimeOfTheSameZone) {
    const TimeZone newYork = *TimeZone::named("America/New_York");
    const Locale english = Locale::named("en_US");
    // The text is read as wall time in the same zone it is shown in, so hours map straight across.
    // 00:00 becomes 12:00 AM, 12:00 becomes 12:00 PM, and the hour keeps a leading zero.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05T00:00:00", "12:00 AM"},
        {"2024-03-05T12:00:00", "12:00 PM"},
        {"2024-03-05T23:59:59", "11:59 PM"},
        // The night daylight saving starts: 2:00 becomes 3:00.
        {"2024-03-10T01:30:00", "01:30 AM"},
        {"2024-03-10T03:30:00", "03:30 AM"},
        {"2024-03-10T02:30:00", ""},
        {"", ""},
        {"2024-03-05 07:08:09", ""},
        {"later", ""},
    };
    // A wall time that does not exist in the zone gives empty text, the same as text that does not
    // parse.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(convertIsoStrigToDate(text, newYork, english), expected) << text;
    }
}

TEST(ChatTimeTextsTest, IsoTextDefaultsToTheDevice) {
    ScopedDeviceSettings settings("en_US", "Asia/Karachi");
    // With no zone or locale given, the device's are used: 19:08 in Karachi is shown as 07:08 PM.
    EXPECT_EQ(convertIsoStrigToDate("2024-03-05T19:08:09"), "07:08 PM");
}

TEST(ChatTimeTextsTest, LocalClockTimeBecomesUtcWithThatDaysOffset) {
    const TimeZone newYork = *TimeZone::named("America/New_York");
    const TimeZone karachi = *TimeZone::named("Asia/Karachi");
    // Noon UTC: the same calendar day in both zones.
    const Date winterDay = Date::fromTimeIntervalSince1970(1705320000);  // 2024-01-15
    const Date summerDay = Date::fromTimeIntervalSince1970(1721044800);  // 2024-07-15
    const Date springForward = Date::fromTimeIntervalSince1970(1710072000); // 2024-03-10
    struct Case {
        const char* text;
        Date on;
        const TimeZone& zone;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"9:05 PM", winterDay, newYork, "2:05:00"}, // past midnight in UTC
        {"9:05 PM", summerDay, newYork, "1:05:00"},
        {"1:30 AM", springForward, newYork, "6:30:00"},
        {"3:30 AM", springForward, newYork, "7:30:00"},
        {"2:30 AM", springForward, newYork, std::nullopt}, // skipped that night
        {"12:30 AM", winterDay, karachi, "19:30:00"},      // the day before in UTC
        {"12:00 PM", winterDay, karachi, "7:00:00"},
        {"21:05", winterDay, newYork, std::nullopt},
        {"", winterDay, newYork, std::nullopt},
    };
    for (const auto& c : cases) {
        // A 24-hour input, empty text, or a time skipped by the clock change gives no result.
        EXPECT_EQ(localToUTC(c.text, c.on, c.zone), c.expected) << c.text << " in " << c.zone.identifier();
    }
}

TEST(ChatTimeTextsTest, LocalToUtcDefaultsToTodayOnTheDevice) {
    ScopedDeviceSettings settings("th_TH", "America/New_York");
    // The loop's clock supplies "today", a summer day, so New York's summer offset applies. The
    // Thai device locale does not change how the AM/PM text is read.
    ScopedManualMainLoop loop(Date::fromTimeIntervalSince1970(1721044800));
    EXPECT_EQ(localToUTC("9:05 PM"), "1:05:00");
}

} // namespace
} // namespace zorvane
