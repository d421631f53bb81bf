/*
 * Checks that Locale::named turns a hyphenated name into the underscore form and splits out the
 * language and optional country. It also checks that posix() equals the named en_US_POSIX locale,
 * and that a TestEnvironment overrides Locale::current() only while it is in scope.
 */
#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace zorvane {
namespace {

struct LocaleCase {
    const char* name;
    const char* identifier;
    std::optional<std::string> language;
    std::optional<std::string> country;
};

TEST(LocaleNamed, knowsItsLanguageAndCountry) {
    const LocaleCase cases[] = {
        {"pt_BR", "pt_BR", "pt", "BR"},
        {"pt-BR", "pt_BR", "pt", "BR"},
        {"en", "en", "en", std::nullopt},
        {"en_US_POSIX", "en_US_POSIX", "en", "US"},
        {"th_TH", "th_TH", "th", "TH"},
    };
    for (const auto& c : cases) {
        const auto locale = Locale::named(c.name);
        EXPECT_EQ(locale.identifier(), c.identifier) << c.name;
        EXPECT_EQ(locale.languageCode(), c.language) << c.name;
        EXPECT_EQ(locale.countryCode(), c.country) << c.name;
    }
    EXPECT_EQ(Locale::posix(), Locale::named("en_US_POSIX"));
}

TEST(LocaleCurrent, isInjectedAndReset) {
    const auto host = Locale::current();
    {
        // The replacement locale is picked to differ from the host's, so the inequality check
        // holds on any machine, and the check after the scope shows that the host locale comes
        // back.
        testing::TestEnvironment device(
            {.locale = host.identifier() == "pt_BR" ? "de_AT" : "pt_BR", .zone = "UTC"});
        EXPECT_NE(Locale::current(), host);
        EXPECT_TRUE(Locale::current().countryCode());
    }
    EXPECT_EQ(Locale::current(), host);
}

} // namespace
} // namespace zorvane
