/*
 * Tests NumberFormatter formatting and parsing under a device locale set by TestEnvironment, and
 * under an explicit locale with a decimal separator override. It also tests parseDecimal, which
 * ignores locales and keeps the written digits as a mantissa with a power-of-ten exponent.
 */
#include "platform/foundation/NumberFormatter.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace zorvane {
namespace {

struct DecimalCase {
    const char* locale;
    std::int64_t whole;
    double fraction;
    const char* wholeText;
    const char* fractionText;
    double readBack; // the fraction as written, to the formatter's three digits
};

TEST(NumberFormatterDecimal, groupsAsTheDevicesLocaleDoes) {
    const DecimalCase cases[] = {
        {"en_US", 1234567, 1234.5678, "1,234,567", "1,234.568", 1234.568},
        {"de_DE", 1234567, -0.5, "1.234.567", "-0,5", -0.5},
        {"fr_FR", 1234567, 1234.5, "1\u202f234\u202f567", "1\u202f234,5", 1234.5},
        {"en_IN", 1234567, 0.0, "12,34,567", "0", 0.0},
        {"ar", 1234567, 1234.5, "\u0661\u066c\u0662\u0663\u0664\u066c\u0665\u0666\u0667",
         "\u0661\u066c\u0662\u0663\u0664\u066b\u0665", 1234.5},
    };
    for (const auto& c : cases) {
        // Each iteration makes its own TestEnvironment, so the device locale is set for that case
        // only.
        testing::TestEnvironment device({.locale = c.locale, .zone = "UTC"});
        const NumberFormatter formatter(NumberFormatter::Style::decimal);
        EXPECT_EQ(formatter.string(c.whole), c.wholeText) << c.locale;
        EXPECT_EQ(formatter.string(c.fraction), c.fractionText) << c.locale;
        // number() parses the formatted text, which is already rounded to three fraction digits:
        // en_US writes 1234.5678 as 1,234.568, which reads back as 1234.568.
        EXPECT_EQ(formatter.number(c.fractionText), c.readBack) << c.locale;
    }
}

TEST(NumberFormatterCurrency, readsBrazilianAmounts) {
    testing::TestEnvironment device({.locale = "en_US", .zone = "UTC"});
    NumberFormatter formatter(NumberFormatter::Style::currency);
    // The formatter's own locale overrides the en_US device locale.
    formatter.setLocale(Locale::named("pt_BR"));
    formatter.setDecimalSeparator(",");
    // The expected text puts a no-break space between the currency symbol and the amount.
    EXPECT_EQ(formatter.string(1234.56), "R$\u00a01.234,56");

    const std::pair<const char*, std::optional<double>> cases[] = {
        {"R$\u00a01.234,56", 1234.56},
        {"-R$\u00a012,50", -12.5},
        {"R$\u00a01,234.56", std::nullopt}, // English separators
        {"1.234,56", std::nullopt},         // no currency
        {"R$\u00a012,50 total", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // Only the full currency form with pt_BR separators parses; English separators, a missing
        // symbol, trailing text and empty text give nullopt.
        EXPECT_EQ(formatter.number(text), expected) << text;
    }
}

TEST(NumberFormatterSeparator, replacesTheLocalesDecimalSeparator) {
    NumberFormatter formatter(NumberFormatter::Style::decimal);
    formatter.setLocale(Locale::named("en_US"));
    formatter.setDecimalSeparator(",");
    EXPECT_EQ(formatter.string(12.5), "12,5");
    EXPECT_EQ(formatter.number("12,5"), 12.5);
    // nullopt drops the override, and the formatter goes back to the locale's own separator.
    formatter.setDecimalSeparator(std::nullopt);
    EXPECT_EQ(formatter.string(12.5), "12.5");
}

struct ParseCase {
    const char* text;
    double value;
    const char* mantissa;
    int exponent;
    int fractionDigits;
};

TEST(NumberFormatterParseDecimal, keepsTheWrittenDigitsAndExponent) {
    // The device's locale writes "," for the point: the parse does not care.
    testing::TestEnvironment device({.locale = "de_DE", .zone = "UTC"});
    // mantissa keeps the written digits with their sign, trailing zeros included. "12.50" gives
    // 1250 with exponent -2; "1.5e3" gives 15 with exponent 3-1=2. The fraction digit count is
    // -exponent, or 0 when the exponent is not negative.
    const ParseCase cases[] = {
        {"12.50", 12.5, "1250", -2, 2},     {"1234.567", 1234.567, "1234567", -3, 3},
        {"-0.125", -0.125, "-125", -3, 3}, {".5", 0.5, "5", -1, 1},
        {"7.", 7.0, "7", 0, 0},            {"1.5e3", 1500.0, "15", 2, 0},
        {"2E-4", 0.0002, "2", -4, 4},      {"1.25e+1", 12.5, "125", -1, 1},
        {"0", 0.0, "0", 0, 0},
    };
    for (const auto& c : cases) {
        const auto decimal = NumberFormatter::parseDecimal(c.text);
        ASSERT_TRUE(decimal) << c.text;
        EXPECT_DOUBLE_EQ(decimal->value, c.value) << c.text;
        EXPECT_EQ(decimal->mantissa, c.mantissa) << c.text;
        EXPECT_EQ(decimal->exponent, c.exponent) << c.text;
        EXPECT_EQ(decimal->significantFractionalDecimalDigits(), c.fractionDigits) << c.text;
    }
    // These are rejected: no digits, comma or grouping separators, surrounding spaces, a leading
    // plus, an incomplete or trailing exponent, hex, inf, nan, two points, and exponents beyond
    // double range.
    for (const char* text : {"", ".", "-", "1,5", "1,234.5", " 1", "1 ", "+1", "1e", "1e+", "1e5x", "0x1A", "inf",
                             "nan", "1.2.3", "1e400", "1e99999999999"}) {
        EXPECT_EQ(NumberFormatter::parseDecimal(text), std::nullopt) << '"' << text << '"';
    }
}

} // namespace
} // namespace zorvane
