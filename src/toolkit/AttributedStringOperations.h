#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

#include <functional>
#include <optional>
#include <string_view>

namespace zorvane {

// Building a mixed-style text in one chained expression:
//     AttributedString text;
//     normal(bold(text, "Total: "), "12 items");
// Each operation appends one run of exactly the given text with its style and returns the same string.

// The fonts of the runs, looked up by name on every call; a name that resolves to no font falls back to the
// system font of the matching weight. Both price fonts use `fontSize`, like the plain ones.
namespace attributedText {

inline constexpr double fontSize = 10;
inline constexpr double fontSizePrice = 12;

// Finds a font by name; none when no font has that name.
using FontLookup = std::function<std::optional<Font>(std::string_view name, double size)>;
std::optional<Font> lookUpFont(std::string_view name, double size);

Font boldFont(const FontLookup& lookup = lookUpFont);
Font normalFont(const FontLookup& lookup = lookUpFont);
Font boldFontPrice(const FontLookup& lookup = lookUpFont);
Font normalFontPrice(const FontLookup& lookup = lookUpFont);

} // namespace attributedText

// `boldFont`, no colour.
AttributedString& bold(AttributedString& text, std::string_view run);
// `normalFont`, black.
AttributedString& normal(AttributedString& text, std::string_view run);
// `normalFontPrice`, black.
AttributedString& normalMedium(AttributedString& text, std::string_view run);
// `normalFontPrice`, gray.
AttributedString& normalMediumGray(AttributedString& text, std::string_view run);
// `normalFont`, white on orange.
AttributedString& orangeHighlight(AttributedString& text, std::string_view run);
// `normalFont`, white on black.
AttributedString& blackHighlight(AttributedString& text, std::string_view run);
// `normalFont`, a single underline.
AttributedString& underlined(AttributedString& text, std::string_view run);

} // namespace zorvane
