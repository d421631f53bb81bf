/*
 * Table-driven checks of the string helpers, showing that they work on Unicode characters rather
 * than bytes: whitespace removal, capitalisation, trimming, character-indexed substrings and
 * removal of <br> tags. Each table loop uses SCOPED_TRACE so that a failure names its input.
 */
#include "toolkit/StringOperations.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(StringOperationsTest, RemovingCharacters) {
    struct Case {
        std::string text;
        std::string withoutWhitespace;
    };
    const Case cases[] = {
        {"a b\tc\nd", "abc\nd"},             // line breaks stay
        {"\u00A0x\u2003y", "xy"},            // other space separators go
        {"e\u0301 f", "e\u0301f"},           // a combined character stays whole
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Spaces, tabs and Unicode space separators are dropped, while the newline and the
        // combining accent survive; the empty string maps to itself.
        EXPECT_EQ(removingAllWhitespaces(c.text), c.withoutWhitespace);
    }
    // The predicate receives decoded code points, so it can test for digits by value.
    EXPECT_EQ(removingCharacters("a1b2c3", [](char32_t s) { return s >= U'0' && s <= U'9'; }), "abc");
}

TEST(StringOperationsTest, CapitalizingTheFirstLetter) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Only the first character is upper-cased and the rest lower-cased; a leading digit stays as
    // it is, and accented letters follow the same rule.
    for (const auto& c : {Case{"hELLO wORLD", "Hello world"}, Case{"", ""}, Case{"x", "X"},
                          Case{"élan VITAL", "Élan vital"}, Case{"1ABC", "1abc"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(capitalizingFirstLetter(c.text), c.expected);
        // The in-place form must leave the same text as the copying form.
        std::string inPlace = c.text;
        capitalizeFirstLetter(inPlace);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST(StringOperationsTest, SubstringsCountCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t lower, upper;
        std::string with, from, to;
    };
    const Case cases[] = {
        {"abcdef", 1, 3, "bc", "bcdef", "abc"},
        {"h\u00E9\U0001F600llo", 1, 3, "\u00E9\U0001F600", "\u00E9\U0001F600llo", "h\u00E9\U0001F600"},
        {"\U0001F1F5\U0001F1F9ab", 0, 1, "\U0001F1F5\U0001F1F9", "\U0001F1F5\U0001F1F9ab", "\U0001F1F5\U0001F1F9"},
        {"abc", 2, 9, "c", "c", "abc"}, // past the end counts as the end
    };
    // Indices count characters, not bytes: é and the emoji each count once, and in the flag row
    // the two regional indicators count as one, so the range 0 to 1 takes the whole flag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(substringWith(c.text, c.lower, c.upper), c.with);
        EXPECT_EQ(substringFrom(c.text, c.lower), c.from);
        EXPECT_EQ(substringTo(c.text, c.upper), c.to);
    }
    EXPECT_EQ(substringFrom("abcdef", 4), "ef");
    EXPECT_EQ(substringTo("abcdef", 2), "ab");
    // index turns character 2 into a byte offset: h takes 1 byte and é takes 2, so character 2
    // starts at byte 3.
    EXPECT_EQ(index("h\u00E9llo", 2), 3u);
}

TEST(StringOperationsTest, TrimAndLineBreakTags) {
    // Only the ends are trimmed and inner spaces stay; ideographic and no-break spaces also count
    // as whitespace.
    EXPECT_EQ(trim("  keep  inner \n\t"), "keep  inner");
    EXPECT_EQ(trim("\u3000wide\u00A0"), "wide");
    EXPECT_EQ(trim(" \n "), "");
    struct Case {
        std::string text;
        std::string replacement;
        std::string expected;
    };
    for (const auto& c : {Case{"a<br>b", "", "ab"}, Case{"a<br>b<br>", " ", "a b "}, Case{"a<BR>b<br/>c", "", "a<BR>b<br/>c"},
                          Case{"a\nb", "", "a\nb"}}) {
        SCOPED_TRACE(c.text);
        // Only the exact lowercase <br> tag is replaced; <BR>, <br/> and real newline characters
        // are left as they are.
        EXPECT_EQ(removeNewLines(c.text, c.replacement), c.expected);
    }
    // With no replacement given, the tag is removed outright.
    EXPECT_EQ(removeNewLines("x<br>y"), "xy");
}

} // namespace
} // namespace zorvane
