/*
 * Maps the two bundled faces to and from their font names. Also builds a font that falls back to
 * the system font when the named font is missing.
 */
#include "toolkit/FontCustom.h"

namespace zorvane {

std::string_view rawValue(FontCustom face) {
    switch (face) {
    case FontCustom::medium: return "Roboto-Bold";
    case FontCustom::light: return "Roboto-Regular";
    }
    // Reached only for a value outside the two enumerators.
    return {};
}

std::optional<FontCustom> fontCustom(std::string_view raw) {
    // Searches through rawValue itself, so a name maps back only to the face that produces it.
    for (FontCustom face : {FontCustom::medium, FontCustom::light})
        if (rawValue(face) == raw) return face;
    return std::nullopt;
}

Font customFont(FontCustom face, double size) {
    if (auto named = Font::tryNamed(rawValue(face), size)) return *named;
    return Font::system(size, face == FontCustom::medium ? Font::Weight::bold : Font::Weight::regular);
}

} // namespace zorvane
