#pragma once

#include "platform/ui/Font.h"

#include <optional>
#include <string_view>

namespace zorvane {

// The two bundled font faces, named by their font names. `medium` is the bold face, `light` the regular one.
enum class FontCustom { medium, light };

// "Roboto-Bold" or "Roboto-Regular".
std::string_view rawValue(FontCustom face);
// The face of exactly that font name (case-sensitive); none for any other text.
std::optional<FontCustom> fontCustom(std::string_view rawValue);
// The face at `size` when the application has the font, else the system font of the face's weight (bold for
// `medium`, regular for `light`), so text keeps its emphasis without the bundled fonts.
Font customFont(FontCustom face, double size);

} // namespace zorvane
