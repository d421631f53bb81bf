/*
 * Checks three helpers of Common. The email check must match the whole text and take only ASCII
 * letters in the final part. Each call to getBackButton must make a fresh plain "Back" item with
 * no target and an empty action. getCurrentCode returns the region of the device locale, or
 * nothing when the locale has no region.
 */
#include "toolkit/Common.h"

#include "platform/ui/BarButtonItem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane {
namespace {

TEST(CommonTest, EmailCheckMatchesTheWholeText) {
    // Leading or trailing spaces fail, so the pattern is anchored at both ends. The final domain
    // part needs two or more letters A–Z, and the case of those letters does not matter.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"ayesha.khan@example.com", true},
        {"AYESHA@EXAMPLE.COM", true},
        {"a_b%c+d-e@mail.example.co.uk", true},
        {".dots..@a..b.cc", true},           // points are allowed anywhere in both parts
        {"user@example.c", false},           // last part of one letter
        {"user@example.c0m", false},         // digits in the last part
        {"user@exa_mple.com", false},        // underscore in the domain
        {"user@@example.com", false},
        {"user@sub@example.com", false},
        {" user@example.com", false},
        {"user@example.com ", false},
        {"usér@example.com", false},         // letters outside A-Z
        {"user@exämple.com", false},
        {"userexample.com", false},
        {"", false},
    };
    for (const auto& [email, valid] : cases)
        EXPECT_EQ(Common::isValid(email), valid) << email;
}

TEST(CommonTest, BackButtonIsANewPlainItemEachTime) {
    auto first = Common::getBackButton();
    auto second = Common::getBackButton();
    ASSERT_TRUE(first && second);
    // This compares the pointers, so the two calls must return distinct objects rather than one
    // cached item.
    EXPECT_NE(first, second);
    for (const auto& item : {first, second}) {
        EXPECT_EQ(item->title(), "Back");
        EXPECT_EQ(item->target(), nullptr);
        EXPECT_EQ(item->action(), "");
        EXPECT_EQ(item->style(), BarButtonItem::Style::plain);
    }
}

TEST(CommonTest, CurrentCodeIsTheLocalesRegionOrNone) {
    // The region is taken after either '_' or '-'. A locale of a bare language, such as "en",
    // yields nullopt.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"en_US", "US"}, {"ur_PK", "PK"}, {"pt-BR", "BR"}, {"en", std::nullopt}, {"ar", std::nullopt},
    };
    testing::TestEnvironment env;
    for (const auto& [locale, code] : cases) {
        // Each setLocale replaces the previous locale before getCurrentCode reads it.
        env.setLocale(locale);
        EXPECT_EQ(Common::getCurrentCode(), code) << locale;
    }
}

} // namespace
} // namespace zorvane
