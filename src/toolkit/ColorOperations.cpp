/*
 * Turns colour text and 0-255 components into opaque colours; colorFromHex trims, uppercases and
 * strips one "#" before handing exactly six characters to scanHex.
 */
#include "toolkit/ColorOperations.h"

#include "toolkit/StringOperations.h"

#include <cstdint>

namespace zorvane {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The leading hexadecimal digits, after an optional "0x" / "0X"; 0 when there are none.
std::uint32_t scanHex(std::string_view text) {
    // The prefix is dropped only when a hex digit follows, so "0X1234" reads as 0x1234, while
    // "0XZ123" stops at the X and reads 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexDigit(text[2]) >= 0)
        text.remove_prefix(2);
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace

Color rgbColor(double red, double green, double blue) { return {red / 255.0, green / 255.0, blue / 255.0, 1.0}; }

Color colorFromHex(std::string_view text) {
    std::string hex = uppercased(trim(text));
    if (!hex.empty() && hex.front() == '#') hex.erase(0, 1);
    if (characterCount(hex) != 6) return Color::magenta();
    const std::uint32_t value = scanHex(hex);
    // For "FF8000": red 255/255 = 1, green 128/255 ≈ 0.502, blue 0; "12G456" reads only 0x12,
    // giving blue 18/255.
    return {((value & 0xFF0000) >> 16) / 255.0, ((value & 0x00FF00) >> 8) / 255.0, (value & 0x0000FF) / 255.0, 1.0};
}

} // namespace zorvane
