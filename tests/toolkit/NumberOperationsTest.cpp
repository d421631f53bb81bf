#include "support/TestEnvironment.h"
#include "toolkit/NumberOperations.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(NumberOperationsTest, RoundingToPlaces) {
    struct Case {
        double value;
        int places;
        double expected;
    };
    for (const auto c : {Case{1234.5678, 2, 1234.57}, Case{-1.5, 0, -2.0}, Case{2.5, 0, 3.0}, Case{15.0, -1, 20.0},
                         Case{1.005, 2, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << c.value << " to " << c.places);
        EXPECT_DOUBLE_EQ(rounded(c.value, c.places), c.expected);
    }
}

TEST(NumberOperationsTest, GroupingFollowsTheDeviceLocale) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    testing::TestEnvironment env;
    for (const auto c : {Case{"en_US", "1,234,567"}, Case{"de_DE", "1.234.567"}}) {
        SCOPED_TRACE(c.locale);
        env.setLocale(c.locale);
        EXPECT_EQ(withCommas(1234567), c.expected);
    }
}

TEST(NumberOperationsTest, BrazilianAmountsParseAndAnythingElseIsZero) {
    EXPECT_DOUBLE_EQ(removeFormatAmount("R$\u00A01.234,56"), 1234.56);
    EXPECT_EQ(removeFormatAmount(""), 0);
    EXPECT_EQ(removeFormatAmount("no number"), 0);
}

} // namespace
} // namespace zorvane
