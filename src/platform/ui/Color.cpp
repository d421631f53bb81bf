/*
 * Parses hex colour text, formats colours back to hex, and keeps a process-wide catalogue of named
 * colours. The catalogue is a function-local static map guarded by its own mutex, so named,
 * registerNamed and removeAllNamed each hold the lock while they touch it. Parsing and formatting
 * touch no shared state.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace zorvane {
namespace {

std::mutex& catalogueMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, Color, std::less<>>& catalogue() {
    static std::map<std::string, Color, std::less<>> colors;
    return colors;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int component(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

} // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Checked after trimming and dropping "#", so " #F80 " has 3 digits; 4, 5 or 7 digits are
    // rejected.
    if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;

    int digits[8] = {};
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((digits[i] = hexDigit(text[i])) < 0) return std::nullopt;

    if (text.size() == 3) // each digit doubled: "F80" is "FF8800"
        return rgb255(digits[0] * 17, digits[1] * 17, digits[2] * 17);
    // Byte i joins digits 2i and 2i+1, so "FF8800" gives 255, 136, 0.
    auto byte = [&](int i) { return digits[2 * i] * 16 + digits[2 * i + 1]; };
    // Only the 8-digit form carries alpha: "80" gives 128/255, about 0.502.
    double alpha = text.size() == 8 ? byte(3) / 255.0 : 1.0;
    return rgb255(byte(0), byte(1), byte(2), alpha);
}

std::optional<Color> Color::named(std::string_view name) {
    std::lock_guard lock(catalogueMutex());
    auto it = catalogue().find(name);
    if (it == catalogue().end()) return std::nullopt;
    return it->second;
}

void Color::registerNamed(std::string name, Color color) {
    std::lock_guard lock(catalogueMutex());
    // Registering a name again replaces its colour.
    catalogue()[std::move(name)] = color;
}

void Color::removeAllNamed() {
    std::lock_guard lock(catalogueMutex());
    catalogue().clear();
}

std::string Color::hexString() const {
    // 16 bytes hold "#RRGGBBAA" and its terminator.
    char buffer[16];
    // Decided on the rounded alpha, so an alpha of 0.999 rounds to 255 and prints without AA.
    if (component(alpha_) == 255)
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", component(red_), component(green_), component(blue_));
    else
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", component(red_), component(green_),
                      component(blue_), component(alpha_));
    return buffer;
}

} // namespace zorvane
