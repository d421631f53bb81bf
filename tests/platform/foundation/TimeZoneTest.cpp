/*
 * Tests TimeZone lookup by zone database identifier and by abbreviation, and offsets,
 * abbreviations and daylight-saving state at two fixed instants. It also covers localized names
 * per style and locale, and TimeZone::current(), which TestEnvironment overrides and which
 * otherwise reads the host zone only once per process.
 */
#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnvironment.h"

namespace zorvane {
namespace {

// 2024-01-15T12:00:00Z and 2024-07-15T12:00:00Z: winter and summer in the north.
const Date winter = Date::fromTimeIntervalSince1970(1705320000.0);
const Date summer = Date::fromTimeIntervalSince1970(1721044800.0);

TEST(TimeZoneNamed, acceptsZoneDatabaseIdentifiersOnly) {
    for (const char* id : {"UTC", "GMT", "Asia/Karachi", "America/New_York", "America/Argentina/Buenos_Aires"}) {
        const auto zone = TimeZone::named(id);
        ASSERT_TRUE(zone) << id;
        EXPECT_EQ(zone->identifier(), id);
    }
    // Lookup is exact: offset forms, unknown names and an identifier with a trailing space all
    // give nullopt.
    for (const char* id : {"", "Mars/Olympus_Mons", "GMT+5", "GMT+05:00", "Etc/Unknown", "Asia/Karachi "}) {
        EXPECT_EQ(TimeZone::named(id), std::nullopt) << '"' << id << '"';
    }
}

TEST(TimeZoneByAbbreviation, findsTheZoneACommonAbbreviationStandsFor) {
    const std::pair<const char*, const char*> cases[] = {
        {"UTC", "UTC"}, {"GMT", "GMT"}, {"PKT", "Asia/Karachi"}, {"EST", "America/New_York"},
        {"EDT", "America/New_York"}, {"IST", "Asia/Kolkata"}, {"CET", "Europe/Paris"},
    };
    for (const auto& [abbreviation, id] : cases) {
        const auto zone = TimeZone::byAbbreviation(abbreviation);
        ASSERT_TRUE(zone) << abbreviation;
        EXPECT_EQ(zone->identifier(), id);
    }
    // Abbreviation lookup is case-sensitive, so lowercase utc fails, and a full identifier is not
    // accepted as an abbreviation.
    for (const char* unknown : {"", "utc", "XYZ", "Asia/Karachi"}) {
        EXPECT_EQ(TimeZone::byAbbreviation(unknown), std::nullopt) << unknown;
    }
}

struct OffsetCase {
    const char* zone;
    Date at;
    int secondsFromGMT;
    const char* abbreviation;
};

TEST(TimeZoneOffsets, followTheRulesInForceAtTheMoment) {
    // Where no common abbreviation exists, the expected text is a GMT offset with minutes only
    // when they are non-zero: GMT+5 for Karachi, GMT+5:30 for Kolkata. Sydney is in daylight
    // saving at the northern-winter instant, so its offset is +11.
    const OffsetCase cases[] = {
        {"UTC", winter, 0, "UTC"},
        {"Asia/Karachi", winter, 5 * 3600, "GMT+5"},
        {"Asia/Kolkata", summer, 5 * 3600 + 1800, "GMT+5:30"},
        {"America/New_York", winter, -5 * 3600, "EST"},
        {"America/New_York", summer, -4 * 3600, "EDT"},
        {"Australia/Sydney", winter, 11 * 3600, "GMT+11"},
    };
    for (const auto& c : cases) {
        const auto zone = *TimeZone::named(c.zone);
        EXPECT_EQ(zone.secondsFromGMT(c.at), c.secondsFromGMT) << c.zone;
        EXPECT_EQ(zone.abbreviation(c.at), c.abbreviation) << c.zone;
    }
    EXPECT_TRUE(TimeZone::named("America/New_York")->isDaylightSavingTime(summer));
    // Karachi has no daylight saving, so the summer instant gives false.
    EXPECT_FALSE(TimeZone::named("Asia/Karachi")->isDaylightSavingTime(summer));
}

TEST(TimeZoneAbbreviation, doesNotDependOnTheDeviceLocale) {
    testing::TestEnvironment device({.locale = "fr_FR", .zone = "Europe/Paris"});
    // Even under a French device locale and zone, the abbreviation stays EST.
    EXPECT_EQ(TimeZone::named("America/New_York")->abbreviation(winter), "EST");
}

struct NameCase {
    const char* zone;
    TimeZone::NameStyle style;
    const char* locale;
    std::optional<std::string> expected;
};

TEST(TimeZoneLocalizedName, isTheLocalesNameForTheStyle) {
    using Style = TimeZone::NameStyle;
    const NameCase cases[] = {
        {"Asia/Karachi", Style::standard, "en", "Pakistan Standard Time"},
        {"America/New_York", Style::standard, "en_US", "Eastern Standard Time"},
        {"America/New_York", Style::daylightSaving, "en_US", "Eastern Daylight Time"},
        {"America/New_York", Style::shortStandard, "en_US", "EST"},
        {"America/New_York", Style::generic, "en_US", "Eastern Time"},
        {"America/New_York", Style::standard, "fr_FR", "heure normale de l’Est nord-américain"},
        {"UTC", Style::standard, "en", "Coordinated Universal Time"},
        // English has no short name for Pakistan's time: the caller sees that there is none.
        {"Asia/Karachi", Style::shortStandard, "en", std::nullopt},
    };
    // localizedName returns an optional, which is nullopt when the locale has no name of that
    // style, as the Karachi short case shows.
    for (const auto& c : cases) {
        EXPECT_EQ(TimeZone::named(c.zone)->localizedName(c.style, Locale::named(c.locale)), c.expected)
            << c.zone << " in " << c.locale;
    }
}

TEST(TimeZoneCurrent, isInjectedAndReset) {
    const auto host = TimeZone::current();
    {
        testing::TestEnvironment device(
            {.locale = "en", .zone = host.identifier() == "Asia/Karachi" ? "Asia/Tokyo" : "Asia/Karachi"});
        EXPECT_NE(TimeZone::current(), host);
    }
    EXPECT_EQ(TimeZone::current(), host);
}

// The host's zone is read once: threads asking at once all see it, and a later change of the process's
// environment is not read again behind the widget's back.
TEST(TimeZoneCurrent, readsTheHostZoneOncePerProcess) {
    const auto host = TimeZone::current();
    const char* before = std::getenv("TZ");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TZ", host.identifier() == "Asia/Tokyo" ? "Asia/Karachi" : "Asia/Tokyo", 1);
    std::vector<std::optional<TimeZone>> seen(4);
    {
        std::vector<std::jthread> threads;
        // Each jthread joins when the inner scope ends, so all four reads finish before TZ is
        // restored and checked.
        for (auto& zone : seen) threads.emplace_back([&zone] { zone = TimeZone::current(); });
    }
    // TZ is restored, or removed if it was unset before, so later tests see the original
    // environment.
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    for (const auto& zone : seen) EXPECT_EQ(zone, host);
}

} // namespace
} // namespace zorvane
