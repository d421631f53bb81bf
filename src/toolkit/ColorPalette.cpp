/*
 * Defines the palette's named colours as fixed component values and lets callers fetch one by enum
 * or integer id. Most accessors build a Color from 0-255 components with fractions, colorWithRGB
 * or literal. The four stroke and background colours are built once through rgb into
 * function-local statics. valueFor turns an integer into a PaletteColor via paletteColor and then
 * dispatches through color's switch, which covers only the first eighteen accessors.
 */
#include "toolkit/ColorPalette.h"

#include <cassert>

namespace zorvane {
namespace {

// Divides each 0-255 component by 255 in double precision and keeps alpha as given, e.g. (187, 24,
// 35) gives about 0.733, 0.094, 0.137.
constexpr Color fractions(int red, int green, int blue, double alpha) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// A colour literal: its components are single-precision fractions.
constexpr Color literal(float red, float green, float blue) {
    // The division happens in float and is only then widened, so 201/255 here differs in its low
    // digits from the same component passed to fractions, which divides in double.
    return {static_cast<double>(red / 255.0f), static_cast<double>(green / 255.0f), static_cast<double>(blue / 255.0f),
            1.0};
}

} // namespace

// Each entry is opaque unless its fourth argument says otherwise.
Color ColorPalette::primary() { return fractions(187, 24, 35, 1); }
Color ColorPalette::secondary() { return fractions(34, 34, 34, 1); }
Color ColorPalette::lightBlue() { return fractions(38, 118, 188, 1); }
Color ColorPalette::brightBlue() { return fractions(40, 25, 255, 1); }
Color ColorPalette::greyBorder() { return fractions(145, 145, 155, 1); }
Color ColorPalette::toolbarColor() { return fractions(230, 230, 230, 1); }
Color ColorPalette::greenColor() { return fractions(17, 132, 70, 1); }
Color ColorPalette::greyCustomColor() { return fractions(96, 96, 96, 1); }
Color ColorPalette::customBlue() { return fractions(9, 144, 211, 1); }
// Here the fourth argument is alpha, giving half-transparent black; fractions passes alpha through
// unchanged.
Color ColorPalette::transparentBlack() { return fractions(0, 0, 0, 0.5); }
Color ColorPalette::transactionBGColor() { return fractions(236, 242, 247, 0.5); }
Color ColorPalette::imageNotSelectColor() { return fractions(249, 236, 236, 0.5); }
Color ColorPalette::whiteDull() { return fractions(245, 245, 245, 0.5); }
Color ColorPalette::paymentcellBG() { return fractions(236, 242, 247, 0.75); }
Color ColorPalette::textColorPayLater() { return fractions(66, 129, 164, 0.5); }
Color ColorPalette::paymentMethodBg() { return fractions(250, 239, 239, 0.5); }
Color ColorPalette::textColor() { return fractions(130, 143, 162, 1); }
Color ColorPalette::redBorderColor() { return fractions(244, 67, 54, 1); }
// colorWithRGB splits 0xD9ECFD into 217, 236, 253.
Color ColorPalette::bgMessage() { return colorWithRGB(0xD9ECFD); }
Color ColorPalette::rating() { return literal(253, 201, 40); }
Color ColorPalette::underLineBlue() { return fractions(25, 136, 241, 1); }
Color ColorPalette::startGradient() { return fractions(83, 173, 46, 1); }
Color ColorPalette::endGradient() { return fractions(158, 178, 45, 1); }
Color ColorPalette::lightDisclaimerOrange() { return fractions(235, 100, 101, 1); }
Color ColorPalette::lightDisclaimerBlue() { return fractions(27, 145, 208, 1); }
Color ColorPalette::taxViewBGColor() { return fractions(248, 250, 251, 0.5); }
Color ColorPalette::customBlueColor() { return fractions(4, 42, 79, 1); }
// 0x66FAEEEE gives 250, 238, 238 with alpha 1, since colorWithRGB always returns opaque colours.
Color ColorPalette::categoriesBGColor() { return colorWithRGB(0x66FAEEEE); } // the top byte is dropped
Color ColorPalette::categoriesUrlColor() { return colorWithRGB(0x316CF4); }
Color ColorPalette::menuBGColor() { return colorWithRGB(0xFAEEEF); }
Color ColorPalette::customNewBlue() { return fractions(23, 128, 220, 1); }
Color ColorPalette::customNewPrimary() { return fractions(213, 37, 48, 1); }
Color ColorPalette::customNewGray() { return fractions(245, 245, 245, 1); }
Color ColorPalette::customNewNavBar() { return fractions(255, 255, 255, 1); }
Color ColorPalette::customTabBarBG() { return colorWithRGB(0xFAD8A4); }
Color ColorPalette::redGradient1() { return colorWithRGB(0xE85849); }
Color ColorPalette::redGradient2() { return colorWithRGB(0xE41E27); }
Color ColorPalette::redGradient3() { return colorWithRGB(0xCF242C); }
Color ColorPalette::em_listColor1() { return colorWithRGB(0x2BCA8B); }
Color ColorPalette::em_listColor2() { return colorWithRGB(0x0097FF); }
Color ColorPalette::em_listColor3() { return colorWithRGB(0xFA4F5B); }
Color ColorPalette::em_listColor4() { return colorWithRGB(0xFFC300); }
Color ColorPalette::em_listColor5() { return colorWithRGB(0x99A6B9); }
Color ColorPalette::em_listColor6() { return colorWithRGB(0x0795AD); }
Color ColorPalette::em_color_five() { return colorWithRGB(0x7BBE39); }
Color ColorPalette::em_bg_screen4() { return colorWithRGB(0xC873F4); }
Color ColorPalette::em_dot_dark_screen3() { return colorWithRGB(0x002954); }
// The returned reference stays valid for the whole run, as it refers to a function-local static.
const Color& ColorPalette::backgroundColor() {
    static const Color color = rgb(21, 22, 33);
    return color;
}
const Color& ColorPalette::outlineStrokeColor() {
    static const Color color = rgb(234, 46, 111);
    return color;
}
const Color& ColorPalette::trackStrokeColor() {
    static const Color color = rgb(56, 25, 49);
    return color;
}
const Color& ColorPalette::pulsatingFillColor() {
    static const Color color = rgb(86, 30, 63);
    return color;
}

// Shifts and masks pick one byte per component, so each lands in 0...255 and the assertions in
// colorWithComponents always hold; 0x316CF4 gives 49, 108, 244.
Color ColorPalette::colorWithRGB(std::int64_t rgb) {
    return colorWithComponents(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                               static_cast<int>(rgb & 0xFF));
}

Color ColorPalette::colorWithComponents(int red, int green, int blue) {
    // Only checked in builds with assertions on; otherwise an out-of-range component passes
    // through, e.g. 300 gives about 1.176.
    assert(red >= 0 && red <= 255 && "Invalid red component");
    assert(green >= 0 && green <= 255 && "Invalid green component");
    assert(blue >= 0 && blue <= 255 && "Invalid blue component");
    return {red / 255.0, green / 255.0, blue / 255.0, 1.0};
}

// No check: rgb(-51, 0, 0) gives a red component of -0.2.
Color ColorPalette::rgb(double r, double g, double b) { return {r / 255.0, g / 255.0, b / 255.0, 1.0}; }

// paletteColor turns the integer into a PaletteColor or gives none; only a known id reaches the
// switch in color.
std::optional<Color> ColorPalette::valueFor(int id) {
    auto known = paletteColor(id);
    if (!known) return std::nullopt;
    return color(*known);
}

Color ColorPalette::color(PaletteColor id) {
    switch (id) {
    case PaletteColor::primary:
        return ColorPalette::primary();
    case PaletteColor::secondary:
        return ColorPalette::secondary();
    case PaletteColor::lightBlue:
        return ColorPalette::lightBlue();
    case PaletteColor::brightBlue:
        return ColorPalette::brightBlue();
    case PaletteColor::greyBorder:
        return ColorPalette::greyBorder();
    case PaletteColor::toolbarColor:
        return ColorPalette::toolbarColor();
    case PaletteColor::greenColor:
        return ColorPalette::greenColor();
    case PaletteColor::greyCustomColor:
        return ColorPalette::greyCustomColor();
    case PaletteColor::customBlue:
        return ColorPalette::customBlue();
    case PaletteColor::transparentBlack:
        return ColorPalette::transparentBlack();
    case PaletteColor::transactionBGColor:
        return ColorPalette::transactionBGColor();
    case PaletteColor::imageNotSelectColor:
        return ColorPalette::imageNotSelectColor();
    case PaletteColor::whiteDull:
        return ColorPalette::whiteDull();
    case PaletteColor::paymentcellBG:
        return ColorPalette::paymentcellBG();
    case PaletteColor::textColorPayLater:
        return ColorPalette::textColorPayLater();
    case PaletteColor::paymentMethodBg:
        return ColorPalette::paymentMethodBg();
    case PaletteColor::textColor:
        return ColorPalette::textColor();
    case PaletteColor::redBorderColor:
        return ColorPalette::redBorderColor();
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // PaletteColor; it falls back to primary.
    return primary();
}

} // namespace zorvane
