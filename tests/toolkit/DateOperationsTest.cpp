/*
 * Checks the date helpers against the device locale and time zone, both set through a
 * TestEnvironment. The fixture starts at en_US in Asia/Karachi, and use() swaps both settings. The
 * full text follows MM/dd/yyyy hh:mm:ss with an AM/PM marker, and the short text keeps only the
 * date. The de_DE row shows that this order does not change with the locale.
 */
#include "toolkit/DateOperations.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// 5 March 2024 at 17:04:09 and 05:04:09 in Karachi (UTC+5, no daylight saving).
constexpr Date evening(731333049);
// 43200 seconds (twelve hours) before evening, so only the AM/PM marker differs between the two.
constexpr Date morning(731289849);

class DateOperationsTest : public ::testing::Test {
  protected:
    // Sets the locale and the zone that the next conversions read.
    void use(const char* locale, const char* zone) {
        env.setLocale(locale);
        env.setTimeZone(zone);
    }

    testing::TestEnvironment env{{.locale = "en_US", .zone = "Asia/Karachi"}};
};

TEST_F(DateOperationsTest, TextsFollowTheDevicesLocaleAndZone) {
    struct Case {
        const char* locale;
        const char* zone;
        Date date;
        const char* full;
        const char* shortText;
    };
    // UTC is 5 hours behind Karachi, so 17:04 reads as 12:04 PM. Honolulu is UTC-10, so 05:04 in
    // Karachi is 00:04 UTC, which is 14:04 on the 4th.
    const std::vector<Case> cases = {
        {"en_US", "Asia/Karachi", evening, "03/05/2024 05:04:09 PM", "03/05/2024"},
        {"en_US", "Asia/Karachi", morning, "03/05/2024 05:04:09 AM", "03/05/2024"}, // told apart by the marker
        {"en_US", "UTC", evening, "03/05/2024 12:04:09 PM", "03/05/2024"},
        {"en_US", "Pacific/Honolulu", morning, "03/04/2024 02:04:09 PM", "03/04/2024"}, // the day before
        {"de_DE", "Asia/Karachi", evening, "03/05/2024 05:04:09 PM", "03/05/2024"},
    };
    for (const auto& c : cases) {
        use(c.locale, c.zone);
        EXPECT_EQ(convertDateToString(c.date), c.full) << c.locale << " " << c.zone;
        EXPECT_EQ(convertDateToShortStringOnly(c.date), c.shortText) << c.locale << " " << c.zone;
    }
}

TEST_F(DateOperationsTest, ChangeDaysMovesCalendarDaysAtTheSameClockTime) {
    // 31 January 2024, 10:00 in Karachi.
    const Date endOfJanuary(728370000);
    // Adding zero days must return an equal date.
    EXPECT_EQ(changeDays(endOfJanuary, 0), endOfJanuary);
    EXPECT_EQ(convertDateToString(changeDays(endOfJanuary, 1)), "02/01/2024 10:00:00 AM");
    EXPECT_EQ(convertDateToString(changeDays(endOfJanuary, -1)), "01/30/2024 10:00:00 AM");
    // 2024 is a leap year, so February has 29 days. Thirty days after 31 January is therefore 1
    // March, not 2 March.
    EXPECT_EQ(convertDateToString(changeDays(endOfJanuary, 30)), "03/01/2024 10:00:00 AM"); // a leap year

    // Across the spring change in New York the day is 23 hours long.
    use("en_US", "America/New_York");
    const Date beforeChange(731696400); // 9 March 2024, 12:00 EST
    // 731779200 - 731696400 = 82800 seconds, which is 23 hours. That shows the step keeps the
    // clock time rather than adding 24 hours.
    EXPECT_EQ(changeDays(beforeChange, 1), Date(731779200));
    EXPECT_EQ(convertDateToString(changeDays(beforeChange, 1)), "03/10/2024 12:00:00 PM");
}

} // namespace
} // namespace zorvane
