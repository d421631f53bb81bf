/*
 * Checks that decideTextDirection aligns a label to the right for text detected as Hebrew, Arabic
 * or Urdu, and to the left otherwise, replacing whatever alignment was set. The default detector
 * is tested on real text. A detector passed as the second argument is stubbed so that it returns a
 * fixed language tag.
 */
#include "toolkit/TextDirection.h"

#include "platform/ui/Label.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane {
namespace {

TEST(TextDirectionTest, RightToLeftScriptsAlignRightAndEverythingElseLeft) {
    testing::TestEnvironment loop;
    struct Case {
        std::optional<std::string> text;
        TextAlignment expected;
    };
    const std::vector<Case> cases = {
        {"Hello there", TextAlignment::left},
        {"שלום עולם", TextAlignment::right},
        {"مرحبا بالعالم", TextAlignment::right},
        {"یہ اردو ہے", TextAlignment::right},
        {"123 مرحبا", TextAlignment::right}, // digits carry no direction
        {"Привет", TextAlignment::left},
        {"42", TextAlignment::left},          // no language at all
        {std::nullopt, TextAlignment::left},
    };
    for (const auto& c : cases) {
        Label label;
        label.setText(c.text);
        label.setTextAlignment(TextAlignment::center);
        // The preset center alignment is replaced in every case, including text with no language
        // and a label with no text at all.
        decideTextDirection(label);
        EXPECT_EQ(label.textAlignment(), c.expected) << c.text.value_or("<none>");
    }
}

TEST(TextDirectionTest, EmptyTextKeepsItsAlignment) {
    testing::TestEnvironment loop;
    Label label;
    label.setText("");
    label.setTextAlignment(TextAlignment::center);
    // Empty text keeps its alignment, even with a detector that would answer ar.
    decideTextDirection(label, [](const auto&, std::size_t) { return std::optional<std::string>("ar"); });
    EXPECT_EQ(label.textAlignment(), TextAlignment::center);
}

TEST(TextDirectionTest, TagsCountByContainment) {
    testing::TestEnvironment loop;
    const std::vector<std::pair<std::optional<std::string>, TextAlignment>> cases = {
        {"he", TextAlignment::right},    {"ar", TextAlignment::right},    {"ur", TextAlignment::right},
        {"ur-PK", TextAlignment::right}, {"arz", TextAlignment::right},   {"chr", TextAlignment::left},
        {"en", TextAlignment::left},     {"fa", TextAlignment::left},     {"HE", TextAlignment::left},
        {std::nullopt, TextAlignment::left},
    };
    for (const auto& [tag, expected] : cases) {
        Label label;
        label.setText("text");
        label.setTextAlignment(TextAlignment::natural);
        // A tag counts as right-to-left when it contains he, ar or ur, and case matters: ur-PK and
        // arz match, while HE, fa, chr and en do not.
        decideTextDirection(label, [tag = tag](const auto&, std::size_t) { return tag; });
        EXPECT_EQ(label.textAlignment(), expected) << tag.value_or("<none>");
    }
}

} // namespace
} // namespace zorvane
