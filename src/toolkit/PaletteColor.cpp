/*
 * Range-checks a raw integer against the contiguous ids 1 to 18 before casting it to a palette
 * colour, so 0 or 19 gives none.
 */
#include "toolkit/PaletteColor.h"

namespace zorvane {

std::optional<PaletteColor> paletteColor(int rawValue) {
    if (rawValue < static_cast<int>(PaletteColor::primary) || rawValue > static_cast<int>(PaletteColor::redBorderColor))
        return std::nullopt;
    return static_cast<PaletteColor>(rawValue);
}

} // namespace zorvane
