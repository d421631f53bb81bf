#pragma once

#include <optional>

namespace zorvane {

// Numeric ids of the first 18 palette colours, each standing for the `ColorPalette` colour of its name.
enum class PaletteColor : int {
    primary = 1,
    secondary = 2,
    lightBlue = 3,
    brightBlue = 4,
    greyBorder = 5,
    toolbarColor = 6,
    greenColor = 7,
    greyCustomColor = 8,
    customBlue = 9,
    transparentBlack = 10,
    transactionBGColor = 11,
    imageNotSelectColor = 12,
    whiteDull = 13,
    paymentcellBG = 14,
    textColorPayLater = 15,
    paymentMethodBg = 16,
    textColor = 17,
    redBorderColor = 18,
};

// The id of that raw value; none outside 1...18.
std::optional<PaletteColor> paletteColor(int rawValue);

} // namespace zorvane
