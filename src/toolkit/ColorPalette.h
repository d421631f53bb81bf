#pragma once

#include "platform/ui/Color.h"
#include "toolkit/PaletteColor.h"

#include <cstdint>
#include <optional>

namespace zorvane {

// The widget's named colours. Each accessor makes the colour anew, except `backgroundColor`,
// `outlineStrokeColor`, `trackStrokeColor` and `pulsatingFillColor`, which are made once (thread-safely)
// and then returned as the same object.
class ColorPalette {
  public:
    static Color primary();
    static Color secondary();
    static Color lightBlue();
    static Color brightBlue();
    static Color greyBorder();
    static Color toolbarColor();
    static Color greenColor();
    static Color greyCustomColor();
    static Color customBlue();
    static Color transparentBlack();
    static Color transactionBGColor();
    static Color imageNotSelectColor();
    static Color whiteDull();
    static Color paymentcellBG();
    static Color textColorPayLater();
    static Color paymentMethodBg();
    static Color textColor();
    static Color redBorderColor();
    static Color bgMessage();
    static Color rating();
    static Color underLineBlue();
    static Color startGradient();
    static Color endGradient();
    static Color lightDisclaimerOrange();
    static Color lightDisclaimerBlue();
    static Color taxViewBGColor();
    static Color customBlueColor();
    static Color categoriesBGColor();
    static Color categoriesUrlColor();
    static Color menuBGColor();
    static Color customNewBlue();
    static Color customNewPrimary();
    static Color customNewGray();
    static Color customNewNavBar();
    static Color customTabBarBG();
    static Color redGradient1();
    static Color redGradient2();
    static Color redGradient3();
    static Color em_listColor1();
    static Color em_listColor2();
    static Color em_listColor3();
    static Color em_listColor4();
    static Color em_listColor5();
    static Color em_listColor6();
    static Color em_color_five();
    static Color em_bg_screen4();
    static Color em_dot_dark_screen3();
    static const Color& backgroundColor();
    static const Color& outlineStrokeColor();
    static const Color& trackStrokeColor();
    static const Color& pulsatingFillColor();

    // The colour of the id `id` (1...18, see PaletteColor); none for any other value.
    static std::optional<Color> valueFor(int id);
    static Color color(PaletteColor id);

    // A colour from a 0xRRGGBB integer, opaque; everything above the low 24 bits is ignored.
    static Color colorWithRGB(std::int64_t rgb);
    // A colour from 0-255 components, opaque. A component outside 0...255 is a caller's error (asserted).
    static Color colorWithComponents(int red, int green, int blue);
    // A colour from 0-255 components, opaque, unchecked.
    static Color rgb(double r, double g, double b);
};

} // namespace zorvane
