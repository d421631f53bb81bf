/*
 * Checks the palette's fixed colours against their 0–255 channel values and alpha, the lookup by
 * id, the integer and component constructors, and that stored colours are made once and handed out
 * by reference. Every test reads colours through expectComponents. That helper scales each unit
 * component back to 0–255, compares it within 1e-4, and compares alpha exactly.
 */
#include "toolkit/ColorPalette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvane {
namespace {

// One row of the colour table. The name feeds SCOPED_TRACE so that a failing row names its colour.
// The channels are on the 0–255 scale and alpha is on 0..1.
struct Named {
    const char* name;
    Color color;
    int red, green, blue;
    double alpha;
};

// Components are stored as fractions of 255, so 187 is held as 187/255, and times 255 it lands
// within 1e-4 of 187. Alpha uses EXPECT_EQ, so a stored alpha must be exactly 1, 0.75 or 0.5 as
// written in the table.
void expectComponents(const Color& color, int red, int green, int blue, double alpha = 1.0) {
    EXPECT_NEAR(color.redComponent() * 255, red, 1e-4);
    EXPECT_NEAR(color.greenComponent() * 255, green, 1e-4);
    EXPECT_NEAR(color.blueComponent() * 255, blue, 1e-4);
    EXPECT_EQ(color.alpha(), alpha);
}

TEST(ColorPaletteTest, NamedColoursHaveTheirComponentsAndAlpha) {
    const Named colours[] = {
        {"primary", ColorPalette::primary(), 187, 24, 35, 1},
        {"secondary", ColorPalette::secondary(), 34, 34, 34, 1},
        {"lightBlue", ColorPalette::lightBlue(), 38, 118, 188, 1},
        {"brightBlue", ColorPalette::brightBlue(), 40, 25, 255, 1},
        {"greyBorder", ColorPalette::greyBorder(), 145, 145, 155, 1},
        {"toolbarColor", ColorPalette::toolbarColor(), 230, 230, 230, 1},
        {"greenColor", ColorPalette::greenColor(), 17, 132, 70, 1},
        {"greyCustomColor", ColorPalette::greyCustomColor(), 96, 96, 96, 1},
        {"customBlue", ColorPalette::customBlue(), 9, 144, 211, 1},
        {"transparentBlack", ColorPalette::transparentBlack(), 0, 0, 0, 0.5},
        {"transactionBGColor", ColorPalette::transactionBGColor(), 236, 242, 247, 0.5},
        {"imageNotSelectColor", ColorPalette::imageNotSelectColor(), 249, 236, 236, 0.5},
        {"whiteDull", ColorPalette::whiteDull(), 245, 245, 245, 0.5},
        {"paymentcellBG", ColorPalette::paymentcellBG(), 236, 242, 247, 0.75},
        {"textColorPayLater", ColorPalette::textColorPayLater(), 66, 129, 164, 0.5},
        {"paymentMethodBg", ColorPalette::paymentMethodBg(), 250, 239, 239, 0.5},
        {"textColor", ColorPalette::textColor(), 130, 143, 162, 1},
        {"redBorderColor", ColorPalette::redBorderColor(), 244, 67, 54, 1},
        {"bgMessage", ColorPalette::bgMessage(), 217, 236, 253, 1},
        {"rating", ColorPalette::rating(), 253, 201, 40, 1},
        {"underLineBlue", ColorPalette::underLineBlue(), 25, 136, 241, 1},
        {"startGradient", ColorPalette::startGradient(), 83, 173, 46, 1},
        {"endGradient", ColorPalette::endGradient(), 158, 178, 45, 1},
        {"lightDisclaimerOrange", ColorPalette::lightDisclaimerOrange(), 235, 100, 101, 1},
        {"lightDisclaimerBlue", ColorPalette::lightDisclaimerBlue(), 27, 145, 208, 1},
        {"taxViewBGColor", ColorPalette::taxViewBGColor(), 248, 250, 251, 0.5},
        {"customBlueColor", ColorPalette::customBlueColor(), 4, 42, 79, 1},
        {"categoriesBGColor", ColorPalette::categoriesBGColor(), 250, 238, 238, 1},
        {"categoriesUrlColor", ColorPalette::categoriesUrlColor(), 49, 108, 244, 1},
        {"menuBGColor", ColorPalette::menuBGColor(), 250, 238, 239, 1},
        {"customNewBlue", ColorPalette::customNewBlue(), 23, 128, 220, 1},
        {"customNewPrimary", ColorPalette::customNewPrimary(), 213, 37, 48, 1},
        {"customNewGray", ColorPalette::customNewGray(), 245, 245, 245, 1},
        {"customNewNavBar", ColorPalette::customNewNavBar(), 255, 255, 255, 1},
        {"customTabBarBG", ColorPalette::customTabBarBG(), 250, 216, 164, 1},
        {"redGradient1", ColorPalette::redGradient1(), 232, 88, 73, 1},
        {"redGradient2", ColorPalette::redGradient2(), 228, 30, 39, 1},
        {"redGradient3", ColorPalette::redGradient3(), 207, 36, 44, 1},
        {"em_listColor1", ColorPalette::em_listColor1(), 43, 202, 139, 1},
        {"em_listColor2", ColorPalette::em_listColor2(), 0, 151, 255, 1},
        {"em_listColor3", ColorPalette::em_listColor3(), 250, 79, 91, 1},
        {"em_listColor4", ColorPalette::em_listColor4(), 255, 195, 0, 1},
        {"em_listColor5", ColorPalette::em_listColor5(), 153, 166, 185, 1},
        {"em_listColor6", ColorPalette::em_listColor6(), 7, 149, 173, 1},
        {"em_color_five", ColorPalette::em_color_five(), 123, 190, 57, 1},
        {"em_bg_screen4", ColorPalette::em_bg_screen4(), 200, 115, 244, 1},
        {"em_dot_dark_screen3", ColorPalette::em_dot_dark_screen3(), 0, 41, 84, 1},
        {"backgroundColor", ColorPalette::backgroundColor(), 21, 22, 33, 1},
        {"outlineStrokeColor", ColorPalette::outlineStrokeColor(), 234, 46, 111, 1},
        {"trackStrokeColor", ColorPalette::trackStrokeColor(), 56, 25, 49, 1},
        {"pulsatingFillColor", ColorPalette::pulsatingFillColor(), 86, 30, 63, 1},
    };
    // Pins the table at 51 rows, so adding or dropping a row fails here until this count is
    // changed as well.
    EXPECT_EQ(std::size(colours), 51u);
    for (const auto& c : colours) {
        // Tags every failure inside the loop with the colour's name, because the expectations in
        // the helper cannot see it.
        SCOPED_TRACE(c.name);
        expectComponents(c.color, c.red, c.green, c.blue, c.alpha);
    }
    // Colours made from integers or components are exact fractions of 255.
    EXPECT_EQ(ColorPalette::bgMessage(), Color(217 / 255.0, 236 / 255.0, 253 / 255.0, 1));
}

// valueFor answers only for ids 1 to 18. The cases probe both ends and one step outside each (0,
// 19 and -1), which must give nullopt. paletteColor must agree with valueFor on whether a value
// exists.
TEST(ColorPaletteTest, ValueForMapsTheEighteenIds) {
    struct Case {
        int id;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {1, ColorPalette::primary()},
        {9, ColorPalette::customBlue()},
        {18, ColorPalette::redBorderColor()},
        {0, std::nullopt},
        {19, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ColorPalette::valueFor(c.id), c.expected);
        // Only the presence of paletteColor's result is compared, not its value.
        EXPECT_EQ(paletteColor(c.id).has_value(), c.expected.has_value());
    }
    // The dereference relies on ids 1 and 18 being in range, as the loop above has just shown.
    expectComponents(*ColorPalette::valueFor(1), 187, 24, 35);
    expectComponents(*ColorPalette::valueFor(18), 244, 67, 54);
    // The enum route through color() must give the same value as the named accessor.
    EXPECT_EQ(ColorPalette::color(PaletteColor::textColorPayLater), ColorPalette::textColorPayLater());
}

// colorWithRGB keeps only bits 0–23, laid out as 0xRRGGBB. -1 is all ones, so it gives 255, 255,
// 255. 0x1000000 has only bit 24 set and gives black. 0x66FAEEEE loses its top byte and reads as
// FA EE EE, which is 250, 238, 238.
TEST(ColorPaletteTest, ColourFromAnIntegerKeepsTheLowTwentyFourBits) {
    struct Case {
        std::int64_t value;
        int red, green, blue;
    };
    for (const auto c : {Case{0xD9ECFD, 217, 236, 253}, Case{-1, 255, 255, 255}, Case{0x1000000, 0, 0, 0},
                          Case{0x66FAEEEE, 250, 238, 238}}) {
        SCOPED_TRACE(c.value);
        expectComponents(ColorPalette::colorWithRGB(c.value), c.red, c.green, c.blue);
    }
    // colorWithComponents takes channels already on the 0–255 scale.
    expectComponents(ColorPalette::colorWithComponents(0, 128, 255), 0, 128, 255);
}

// rgb divides by 255 with no range check. The stored colours are single objects returned by
// reference.
TEST(ColorPaletteTest, RgbIsUncheckedAndStoredColoursAreMadeOnce) {
    EXPECT_EQ(ColorPalette::rgb(255, 255, 255), Color::white());
    EXPECT_EQ(ColorPalette::rgb(21, 22, 33), ColorPalette::backgroundColor());
    // Equal addresses on two calls show that one stored object is returned, not a fresh copy.
    EXPECT_EQ(&ColorPalette::backgroundColor(), &ColorPalette::backgroundColor());
    EXPECT_EQ(&ColorPalette::pulsatingFillColor(), &ColorPalette::pulsatingFillColor());
    // bgMessage is only compared by value here, not by address.
    EXPECT_EQ(ColorPalette::bgMessage(), ColorPalette::bgMessage());
    // 510 / 255 = 2.0 passes through unclamped, so a component can exceed 1.
    EXPECT_EQ(ColorPalette::rgb(510, 0, 0).redComponent(), 2.0);
}

} // namespace
} // namespace zorvane
