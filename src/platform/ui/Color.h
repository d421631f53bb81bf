#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zorvane {

// An sRGB colour with components from 0 to 1. Values, not objects: compare them with ==.
class Color {
  public:
    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1.0)
        : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

    // Components from 0 to 255 (alpha from 0 to 1), the way designers write them.
    static constexpr Color rgb255(int red, int green, int blue, double alpha = 1.0) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    static constexpr Color white(double level, double alpha = 1.0) { return {level, level, level, alpha}; }

    // "#RGB", "#RRGGBB" or "#RRGGBBAA", the "#" optional, surrounding white space ignored, any case.
    // Anything else is not a colour.
    static std::optional<Color> fromHex(std::string_view text);

    // A colour from the colour catalogue (the host's and the library's named colours); none if unknown.
    static std::optional<Color> named(std::string_view name);
    static void registerNamed(std::string name, Color color);
    static void removeAllNamed();

    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static constexpr Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static constexpr Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color systemRed() { return rgb255(255, 59, 48); }
    static constexpr Color systemBlue() { return rgb255(0, 122, 255); }
    static constexpr Color systemGray() { return rgb255(142, 142, 147); }

    constexpr double redComponent() const { return red_; }
    constexpr double greenComponent() const { return green_; }
    constexpr double blueComponent() const { return blue_; }
    constexpr double alpha() const { return alpha_; }
    constexpr Color withAlpha(double alpha) const { return {red_, green_, blue_, alpha}; }

    // "#RRGGBB", with "AA" appended when the colour is not opaque.
    std::string hexString() const;

    friend constexpr bool operator==(const Color&, const Color&) = default;

  private:
    double red_ = 0, green_ = 0, blue_ = 0, alpha_ = 1;
};

inline std::ostream& operator<<(std::ostream& out, const Color& c) { return out << c.hexString(); }

} // namespace zorvane
