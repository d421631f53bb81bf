#include "toolkit/ColorOperations.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(ColorOperationsTest, ColourFromHexText) {
    struct Case {
        const char* text;
        Color expected;
    };
    const Color blue = Color::rgb255(0x4E, 0x8C, 0xEC);
    const Case cases[] = {
        {"#4e8cec", blue},
        {"4E8CEC", blue},
        {" 4E8CEC\n", blue},
        {"#FFF", Color::magenta()},        // three digits
        {"#FF000080", Color::magenta()},   // eight digits
        {"##123456", Color::magenta()},    // only one "#" is removed
        {"", Color::magenta()},
        {"GGGGGG", Color::black()},        // no hex digit read
        {"12345G", Color::rgb255(0x01, 0x23, 0x45)}, // the leading digits 0x12345
        {"0x1234", Color::rgb255(0x00, 0x12, 0x34)}, // the scanner's optional prefix
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorFromHex(c.text), c.expected);
    }
}

TEST(ColorOperationsTest, ColourFromComponentsIsUnclamped) {
    EXPECT_EQ(rgbColor(255, 128, 0), Color(1.0, 128 / 255.0, 0.0, 1.0));
    EXPECT_EQ(rgbColor(510, -255, 0), Color(2.0, -1.0, 0.0, 1.0));
}

} // namespace
} // namespace zorvane
