/*
 * Checks the styling helpers that append text to an AttributedString. Each adds one run with its
 * own attributes, returns the same string so that calls chain, and adds nothing for empty text.
 * Also checks which ten-point font each font getter gives, both when a lookup finds nothing and by
 * default.
 */
#include "toolkit/AttributedStringOperations.h"

#include "platform/ui/Color.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zorvane {
namespace {

using Operation = std::function<AttributedString&(AttributedString&, std::string_view)>;

TEST(AttributedStringOperationsTest, EachOperationAppendsOneStyledRun) {
    struct Case {
        const char* name;
        Operation operation;
        TextAttributes expected;
    };
    const Font regular10 = Font::system(10);
    const Font medium10 = Font::system(10, Font::Weight::medium);
    const Font bold10 = Font::boldSystem(10);
    // Each expected value names only the attributes that helper sets. Anything left out, such as
    // colour for bold, must stay unset.
    const std::vector<Case> cases = {
        {"bold", bold, {.font = bold10}},
        {"normal", normal, {.font = regular10, .foregroundColor = Color::black()}},
        {"normalMedium", normalMedium, {.font = medium10, .foregroundColor = Color::black()}},
        {"normalMediumGray", normalMediumGray, {.font = medium10, .foregroundColor = Color::gray()}},
        {"orangeHighlight", orangeHighlight,
         {.font = regular10, .foregroundColor = Color::white(), .backgroundColor = Color(1, 0.5, 0)}},
        {"blackHighlight", blackHighlight,
         {.font = regular10, .foregroundColor = Color::white(), .backgroundColor = Color::black()}},
        {"underlined", underlined, {.font = regular10, .underline = true}},
    };
    for (const auto& c : cases) {
        // "Total " is six bytes, so the appended run starts at 6 and follows the one run already
        // there.
        AttributedString text("Total ");
        AttributedString& result = c.operation(text, "42");
        // The helper returns the string it was given, not a copy.
        EXPECT_EQ(&result, &text) << c.name;
        EXPECT_EQ(text.string(), "Total 42") << c.name;
        ASSERT_EQ(text.runs().size(), 2u) << c.name;
        EXPECT_EQ(text.runs()[1].range.location, 6u) << c.name;
        EXPECT_EQ(text.runs()[1].attributes, c.expected) << c.name;
    }
}

TEST(AttributedStringOperationsTest, CallsChainAndEmptyRunsChangeNothing) {
    AttributedString text;
    normal(bold(text, "Due: "), "today");
    EXPECT_EQ(text.string(), "Due: today");
    ASSERT_EQ(text.runs().size(), 2u);
    // bold leaves the foreground colour unset, while normal sets it to black.
    EXPECT_EQ(text.runs()[0].attributes.foregroundColor, std::nullopt);
    EXPECT_EQ(text.runs()[1].attributes.foregroundColor, Color::black());

    const AttributedString before = text;
    // Appending empty text adds no run, and the string compares equal to the copy made before.
    EXPECT_EQ(&bold(text, ""), &text);
    EXPECT_EQ(text, before);
}

TEST(AttributedStringOperationsTest, FontsFallBackToTheSystemFontOfTheirWeightAtTenPoints) {
    // A lookup that finds no font forces every getter onto its fallback.
    const attributedText::FontLookup nothing = [](std::string_view, double) { return std::optional<Font>(); };
    EXPECT_EQ(attributedText::boldFont(nothing), Font::boldSystem(10));
    EXPECT_EQ(attributedText::normalFont(nothing), Font::system(10));
    EXPECT_EQ(attributedText::boldFontPrice(nothing), Font::boldSystem(10));
    EXPECT_EQ(attributedText::normalFontPrice(nothing), Font::system(10)); // regular, not medium

    // The default lookup gives a medium weight here, while its fallback is regular.
    EXPECT_EQ(attributedText::normalFontPrice(), Font::system(10, Font::Weight::medium));
    EXPECT_EQ(attributedText::boldFontPrice().pointSize(), 10); // not the 12 of fontSizePrice
}

} // namespace
} // namespace zorvane
