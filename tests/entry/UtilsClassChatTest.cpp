/*
 * Checks UtilsClassChat's stored settings and its date helpers against fixed expectations. Tests
 * that change settings build their own UtilsClassChat, so the shared instance keeps its defaults
 * for the tests that read through it. Date tests run inside a TestEnvironment that fixes the
 * current moment, locale and zone, and they are repeated across devices whose own formatting would
 * change digits, years or calendars. In this way machine-readable text is shown to stay
 * independent of the device. The chat root tests pair a stored root with the routes built on it
 * and the log output the setter produces.
 */
#include "entry/UtilsClassChat.h"

#include "platform/foundation/Log.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace zorvane {
namespace {

// 2024-03-05T07:08:09Z, a Tuesday.
constexpr Date tuesdayMorning = Date::fromTimeIntervalSince1970(1709622489);
// 2024-03-03T12:00:00Z, a Sunday.
constexpr Date sundayNoon = Date::fromTimeIntervalSince1970(1709467200);
constexpr double day = 86400;

// The same address on every call is what lets the other tests read shared state through the
// accessor.
TEST(UtilsClassChatTest, SheardIsOneInstance) { EXPECT_EQ(&UtilsClassChat::sheard(), &UtilsClassChat::sheard()); }

TEST(UtilsClassChatTest, FlagsAndNumbersHaveTheirDefaults) {
    // A freshly made object, so settings changed elsewhere cannot shift these defaults.
    const UtilsClassChat utils;
    EXPECT_EQ(utils.callerAppType(), 5);
    EXPECT_EQ(utils.deviceId(), 4);
    EXPECT_EQ(utils.deviceIdStatus(), 3);
    EXPECT_TRUE(utils.isLive());
    EXPECT_TRUE(utils.isForeeProduction());
}

// Host names, links, contact data and outside-service keys are placeholders of the right form that
// reach nothing real: reserved ".invalid" names, a documentation address, all-zero identifiers.
TEST(UtilsClassChatTest, PlaceholderDefaultsHaveTheirFormAndNameNothingReal) {
    const UtilsClassChat utils;
    // Matches one or more dot-separated labels of lowercase letters, digits and hyphens ending in
    // the reserved .invalid name. regex_match needs the whole string to match, so nothing may
    // trail it.
    const std::string reserved = R"([a-z0-9-]+(\.[a-z0-9-]+)*\.invalid)";
    const std::pair<std::string, std::string> cases[] = {
        {utils.baseUrlForWebView(), "https://" + reserved + "/dashboard/auth/iOS;user="},
        {utils.host(), reserved},
        {utils.baseUrlForWebViewLive(), "https://" + reserved + "/auth/iOS;user="},
        {utils.hostLive(), reserved},
        {utils.domainLive(), "https://" + reserved},
        {utils.domainQA(), "https://" + reserved + "/dashboard"},
        {utils.APPID(), "0{8}-0{4}-0{4}-0{4}-0{12}"},
        {utils.APPKEY(), "0{8}-0{4}-0{4}-0{4}-0{12}"},
        {utils.DOMAIN(), reserved},
        {utils.GOOGLE_CLIENT_ID(), R"(0{12}-0{32}\.apps\.googleusercontent\.com)"},
        {utils.phoneNumber(), R"(\+[0-9]{12})"},
        {utils.fromEmail(), "[a-z]+@" + reserved},
        {utils.forgetPassUrlLive(), "https://" + reserved + "/dashboard/auth/confirm-password"},
        {utils.forgetPassUrlQA(), R"(http://192\.0\.2\.[0-9]{1,3}/dashboard/auth/confirm-password)"},
        {utils.appStoreUrl(), "https://" + reserved + "/.+"},
        {utils.urlFBR(), "https://" + reserved + "/valuation-of-immovable-properties/51147/131220"},
    };
    for (const auto& [value, form] : cases) {
        EXPECT_TRUE(std::regex_match(value, std::regex(form))) << value << " !~ " << form;
    }
    // The local chat server.
    EXPECT_EQ(utils.baseUrlChat(), "http://127.0.0.1:5003/");
}

// The root already ends in a slash, so plain concatenation gives routes with exactly one slash.
TEST(UtilsClassChatTest, ChatRootTakesTheRestAndHubPathsDirectly) {
    const std::string root = UtilsClassChat::sheard().baseUrlChat();
    EXPECT_EQ(root + "api", "http://127.0.0.1:5003/api");
    EXPECT_EQ(root + "chatHub", "http://127.0.0.1:5003/chatHub");
}

// The routes are put after the root with exactly one "/", whether the root ends in one or not (before, a root
// without it gave "http://127.0.0.1:5003api" and the chat never connected); the root itself stays as set.
TEST(UtilsClassChatTest, AChatRootWithOrWithoutItsFinalSlashReachesTheSameRoutes) {
    // Each pair is a root and the prefix its routes must sit on. A missing slash is added,
    // repeated trailing slashes collapse to one, and a path after the host is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:5774/", "http://127.0.0.1:5774/"},
        {"http://127.0.0.1:5774", "http://127.0.0.1:5774/"},
        {"http://127.0.0.1:5774//", "http://127.0.0.1:5774/"},
        {"https://chat.example.test/support/", "https://chat.example.test/support/"},
        {"https://chat.example.test/support", "https://chat.example.test/support/"},
    };
    for (const auto& [root, joined] : cases) {
        SCOPED_TRACE(root);
        // A fresh environment per case starts with an empty log, so the log check sees only this
        // case's output.
        testing::TestEnvironment env;
        UtilsClassChat utils;
        utils.setBaseUrlChat(root);
        EXPECT_EQ(utils.baseUrlChat(), root);
        EXPECT_EQ(utils.chatServerUrl("api"), joined + "api");
        EXPECT_EQ(utils.chatServerUrl("chatHub"), joined + "chatHub");
        EXPECT_FALSE(UtilsClassChat::chatRootProblem(root));
        EXPECT_FALSE(env.logContains("address")) << "an address that can be the server's is not said";
    }
}

// A root that is not an http or https address is said on the console when it is set, as it stands.
TEST(UtilsClassChatTest, AChatRootThatIsNotAnHttpAddressIsSaidWhenSet) {
    // The roots are another scheme, text with no scheme, a host and port with no scheme, http with
    // no host, and empty text. Each is still stored unchanged.
    for (const std::string root :
         {"ftp://127.0.0.1:5774/", "127.0.0.1:5774", "localhost:5774", "http:///api/", ""}) {
        SCOPED_TRACE(root);
        testing::TestEnvironment env;
        UtilsClassChat utils;
        utils.setBaseUrlChat(root);
        EXPECT_EQ(utils.baseUrlChat(), root);
        // The problem quotes the root exactly, so empty input gives empty quotes. The log line
        // puts a fixed lead-in before that same text.
        const std::string problem = "\"" + root + "\" is not an http or https address";
        EXPECT_EQ(UtilsClassChat::chatRootProblem(root), problem);
        EXPECT_TRUE(env.logContains("The chat server's address is wrong: " + problem));
    }
}

// Each setter runs on its own fresh object, and then every check is evaluated. Values are chosen
// to differ from the defaults, so only the matching check may hold, and a setter that also touched
// another setting would fail.
TEST(UtilsClassChatTest, EachSetterChangesItsOwnSettingOnly) {
    using Check = std::function<bool(const UtilsClassChat&)>;
    const std::pair<std::function<void(UtilsClassChat&)>, Check> cases[] = {
        {[](auto& u) { u.setBaseUrlForWebView("a"); }, [](auto& u) { return u.baseUrlForWebView() == "a"; }},
        {[](auto& u) { u.setHost("b"); }, [](auto& u) { return u.host() == "b"; }},
        {[](auto& u) { u.setBaseUrlForWebViewLive("c"); }, [](auto& u) { return u.baseUrlForWebViewLive() == "c"; }},
        {[](auto& u) { u.setHostLive("d"); }, [](auto& u) { return u.hostLive() == "d"; }},
        {[](auto& u) { u.setDomainLive("e"); }, [](auto& u) { return u.domainLive() == "e"; }},
        {[](auto& u) { u.setDomainQA("f"); }, [](auto& u) { return u.domainQA() == "f"; }},
        {[](auto& u) { u.setAPPID("g"); }, [](auto& u) { return u.APPID() == "g"; }},
        {[](auto& u) { u.setAPPKEY("h"); }, [](auto& u) { return u.APPKEY() == "h"; }},
        {[](auto& u) { u.setDOMAIN("i"); }, [](auto& u) { return u.DOMAIN() == "i"; }},
        {[](auto& u) { u.setIsLive(false); }, [](auto& u) { return !u.isLive(); }},
        {[](auto& u) { u.setIsForeeProduction(false); }, [](auto& u) { return !u.isForeeProduction(); }},
        {[](auto& u) { u.setGOOGLE_CLIENT_ID("j"); }, [](auto& u) { return u.GOOGLE_CLIENT_ID() == "j"; }},
        {[](auto& u) { u.setFromEmail("k"); }, [](auto& u) { return u.fromEmail() == "k"; }},
        {[](auto& u) { u.setDeviceId(40); }, [](auto& u) { return u.deviceId() == 40; }},
        {[](auto& u) { u.setDeviceIdStatus(30); }, [](auto& u) { return u.deviceIdStatus() == 30; }},
        {[](auto& u) { u.setForgetPassUrlLive("l"); }, [](auto& u) { return u.forgetPassUrlLive() == "l"; }},
        {[](auto& u) { u.setForgetPassUrlQA("m"); }, [](auto& u) { return u.forgetPassUrlQA() == "m"; }},
        {[](auto& u) { u.setCallerAppType(50); }, [](auto& u) { return u.callerAppType() == 50; }},
        {[](auto& u) { u.setAppStoreUrl("n"); }, [](auto& u) { return u.appStoreUrl() == "n"; }},
        {[](auto& u) { u.setUrlFBR("o"); }, [](auto& u) { return u.urlFBR() == "o"; }},
        {[](auto& u) { u.setBaseUrlChat("p"); }, [](auto& u) { return u.baseUrlChat() == "p"; }},
    };
    // With 21 cases this makes 441 checks, and a failure names both the setter index and the
    // setting index.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        UtilsClassChat utils;
        cases[i].first(utils);
        for (std::size_t j = 0; j < std::size(cases); ++j) {
            EXPECT_EQ(cases[j].second(utils), i == j) << "setter " << i << ", setting " << j;
        }
    }
}

// ElementsAre checks the count and the order together, so adding, dropping or reordering a type
// fails.
TEST(UtilsClassChatTest, TypesAreTheTwentyTwoDocumentTypesInOrder) {
    EXPECT_THAT(UtilsClassChat::sheard().types(),
                ::testing::ElementsAre("public.composite-content", "public.image", "public.jpeg", "public.png",
                                       "public.camera-raw-image", "com.apple.pict", "com.apple.macpaint-image",
                                       "public.xbitmap-image", "com.apple.quicktime-image", "public.directory",
                                       "public.folder", "com.pkware.zip-archive", "public.filename-extension",
                                       "public.mime-type", "com.adobe.pdf", "com.compuserve.gif",
                                       "com.microsoft.word.doc", "com.microsoft.excel.xls",
                                       "com.microsoft.powerpoint.ppt", "org.openxmlformats.wordprocessingml.document",
                                       "org.openxmlformats.presentationml.presentation",
                                       "org.openxmlformats.spreadsheetml.sheet"));
}

// Devices whose own formatting would change digits or years: Buddhist years, Arabic-Indic digits,
// the Persian calendar with its own digits.
struct Device {
    const char* locale;
    const char* zone;
};
// The last device pairs a plain locale with a zone far ahead of UTC, so a slip into local time
// would move the date rather than only the digits.
const Device foreignDevices[] = {
    {"th_TH", "Asia/Bangkok"},
    {"ar_EG", "Africa/Cairo"},
    {"fa_IR", "Asia/Tehran"},
    {"en_US", "Pacific/Kiritimati"},
};

TEST(UtilsClassChatTest, UtcTimeIsMachineTextInUtcWhateverTheDevice) {
    // The second moment is the last second of the UTC day. In the zones ahead of UTC that moment
    // is already the next day, so local formatting would show a different date.
    const std::pair<Date, const char*> moments[] = {
        {tuesdayMorning, "2024-03-05 07:08:09"},
        {Date::fromTimeIntervalSince1970(1709683199), "2024-03-05 23:59:59"},
    };
    for (const auto& device : foreignDevices) {
        for (const auto& [moment, expected] : moments) {
            SCOPED_TRACE(std::string(device.locale) + " " + expected);
            testing::TestEnvironment env({.start = moment, .locale = device.locale, .zone = device.zone});
            const std::string text = UtilsClassChat::sheard().getUTCTime();
            EXPECT_EQ(text, expected);
            // Nineteen characters means a ten-character date, one space and an eight-character
            // time, with no room for other digits or era marks.
            EXPECT_EQ(text.size(), 19u);
        }
    }
}

TEST(UtilsClassChatTest, UtcTimeFollowsTheMainLoopsClock) {
    testing::TestEnvironment loop({.start = tuesdayMorning, .locale = "en_US", .zone = "UTC"});
    // Advancing one hour and one second moves both the hour and the second of the expected text up
    // by one from the start moment.
    loop.advance(3600 + 1);
    EXPECT_EQ(UtilsClassChat::sheard().getUTCTime(), "2024-03-05 08:08:10");
}

TEST(UtilsClassChatTest, TimestampsParseOnlyInTheServersExactForm) {
    // Only the bare form with a T between date and time parses. Fractional seconds, a Z, an
    // offset, a space separator, month 13, a leading space and empty text all give no date.
    const std::pair<const char*, std::optional<Date>> cases[] = {
        {"2024-03-05T07:08:09", tuesdayMorning},
        {"2024-03-05T07:08:09.123", std::nullopt},
        {"2024-03-05T07:08:09Z", std::nullopt},
        {"2024-03-05T07:08:09+05:00", std::nullopt},
        {"2024-03-05 07:08:09", std::nullopt},
        {"2024-13-05T07:08:09", std::nullopt},
        {" 2024-03-05T07:08:09", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& device : foreignDevices) {
        // The whole table is repeated under each device, so neither locale digits nor calendars
        // can change what is accepted.
        testing::TestEnvironment settings({.locale = device.locale, .zone = device.zone});
        for (const auto& [text, expected] : cases) {
            SCOPED_TRACE(std::string(device.locale) + " \"" + text + "\"");
            EXPECT_EQ(UtilsClassChat::sheard().convertTimeStampToDate(text), expected);
        }
    }
}

// Values 1 through 7 each drop by one. Everything else comes back unchanged: 0 stays 0, 8 stays 8,
// and negatives stay as they are.
TEST(UtilsClassChatTest, FilterDayIndexCountsWeekdaysFromZero) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {0, 0}, {8, 8}, {-1, -1}, {-7, -7},
    };
    for (const auto& [index, expected] : cases) {
        EXPECT_EQ(UtilsClassChat::sheard().filterDayIndex(index), expected) << index;
    }
}

TEST(UtilsClassChatTest, DayIndexIsSundayZeroToSaturdaySixInTheDevicesZone) {
    // The first day of the week differs between these locales; the index does not.
    const Device devices[] = {{"en_US", "UTC"}, {"fr_FR", "Europe/Paris"}, {"th_TH", "Asia/Bangkok"}};
    for (const auto& device : devices) {
        testing::TestEnvironment settings({.locale = device.locale, .zone = device.zone});
        for (int offset = 0; offset < 7; ++offset) {
            SCOPED_TRACE(std::string(device.locale) + " day " + std::to_string(offset));
            // Noon plus whole days gives Sunday through Saturday as offsets 0 to 6, because noon
            // keeps its date in each of these zones.
            EXPECT_EQ(UtilsClassChat::sheard().getDayIndex(sundayNoon.addingTimeInterval(offset * day)), offset);
        }
    }
    // Sunday 22:00 UTC is already Monday in Karachi.
    testing::TestEnvironment karachi({.locale = "en_US", .zone = "Asia/Karachi"});
    EXPECT_EQ(UtilsClassChat::sheard().getDayIndex(sundayNoon.addingTimeInterval(10 * 3600)), 1);
}

// The label is the zone's standard-time name in the device language, a hyphen, then the bracketed
// abbreviation in force at that moment, which follows daylight saving even though the name does
// not. Where the language has no standard name, the zone identifier stands in for it.
TEST(UtilsClassChatTest, LocalTimeZoneLabelIsStandardNameAndCurrentAbbreviation) {
    struct Case {
        const char* locale;
        const char* zone;
        Date now;
        const char* expected;
    };
    const Case cases[] = {
        {"en_US", "Asia/Karachi", tuesdayMorning, "Pakistan Standard Time-(GMT+5)"},
        {"en_US", "America/New_York", tuesdayMorning, "Eastern Standard Time-(EST)"},
        // Summer: still the standard name, with the daylight-saving abbreviation of the moment.
        {"en_US", "America/New_York", Date::fromTimeIntervalSince1970(1719835200), "Eastern Standard Time-(EDT)"},
        {"fr_FR", "Europe/Paris", tuesdayMorning, "heure normale d’Europe centrale-(GMT+1)"},
        // No standard name in the language: the zone's identifier names it.
        {"en_US", "Etc/GMT-5", tuesdayMorning, "Etc/GMT-5-(GMT+5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone);
        testing::TestEnvironment env({.start = c.now, .locale = c.locale, .zone = c.zone});
        // The sink holds only this environment's lines, so the label must appear as the one and
        // only log line.
        CapturingSink& log = env.log();
        EXPECT_EQ(UtilsClassChat::sheard().getCurrentLocalTimeZone(), c.expected);
        EXPECT_THAT(log.lines(), ::testing::ElementsAre(c.expected));
    }
}

} // namespace
} // namespace zorvane
