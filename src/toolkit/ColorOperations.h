#pragma once

#include "platform/ui/Color.h"

#include <string_view>

namespace zorvane {

// A colour from 0-255 components, opaque; components are passed on unclamped.
Color rgbColor(double red, double green, double blue);

// A colour from six hexadecimal digits, with or without one leading "#", surrounding white space and line
// breaks ignored, any case. Never fails: a text of another length gives magenta, and only the leading hex
// digits are read (none read gives black), as the platform's hex scanner does.
Color colorFromHex(std::string_view text);

} // namespace zorvane
