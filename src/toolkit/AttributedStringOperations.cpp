/*
 * Appends styled runs to an attributed string, each operation pairing one of four font getters
 * with colours and returning the same string so that calls nest. The getters ask a lookup (by
 * default the platform's named-font lookup) for a font by name at `fontSize`, and use a system
 * font when the lookup yields none.
 */
#include "toolkit/AttributedStringOperations.h"

#include "platform/ui/Color.h"
#include "platform/ui/TextAttributes.h"

#include <string>

namespace zorvane {

namespace attributedText {

// Callers may pass another lookup to the getters; one that always returns none yields only the
// system fallbacks.
std::optional<Font> lookUpFont(std::string_view name, double size) { return Font::tryNamed(name, size); }

Font boldFont(const FontLookup& lookup) {
    // A font found under this name wins; only when the lookup yields none does the bold system
    // font at size 10 stand in.
    if (auto font = lookup("System-Bold", fontSize)) return *font;
    return Font::boldSystem(fontSize);
}

Font normalFont(const FontLookup& lookup) {
    if (auto font = lookup("System-Regular", fontSize)) return *font;
    return Font::system(fontSize);
}

Font boldFontPrice(const FontLookup& lookup) {
    if (auto font = lookup("System-Bold", fontSize)) return *font;
    return Font::boldSystem(fontSize);
}

Font normalFontPrice(const FontLookup& lookup) {
    // The medium name is tried first; the fallback is the plain system font at `fontSize`.
    if (auto font = lookup("System-Medium", fontSize)) return *font;
    return Font::system(fontSize);
}

} // namespace attributedText

namespace {

// The platform's predefined orange.
constexpr Color orange{1.0, 0.5, 0.0, 1.0};

// The run becomes its own attributed string carrying exactly these attributes before it is
// appended, so earlier runs keep their styles.
AttributedString& appendRun(AttributedString& text, std::string_view run, TextAttributes attributes) {
    text.append(AttributedString(std::string(run), std::move(attributes)));
    return text;
}

} // namespace

AttributedString& bold(AttributedString& text, std::string_view run) {
    // Only the font is set; unlike most runs here, no foreground colour is given.
    return appendRun(text, run, {.font = attributedText::boldFont()});
}

AttributedString& normal(AttributedString& text, std::string_view run) {
    return appendRun(text, run, {.font = attributedText::normalFont(), .foregroundColor = Color::black()});
}

AttributedString& normalMedium(AttributedString& text, std::string_view run) {
    return appendRun(text, run, {.font = attributedText::normalFontPrice(), .foregroundColor = Color::black()});
}

AttributedString& normalMediumGray(AttributedString& text, std::string_view run) {
    return appendRun(text, run, {.font = attributedText::normalFontPrice(), .foregroundColor = Color::gray()});
}

AttributedString& orangeHighlight(AttributedString& text, std::string_view run) {
    // White text on the orange defined above, as a background highlight.
    return appendRun(text, run,
                     {.font = attributedText::normalFont(), .foregroundColor = Color::white(), .backgroundColor = orange});
}

AttributedString& blackHighlight(AttributedString& text, std::string_view run) {
    return appendRun(text, run,
                     {.font = attributedText::normalFont(), .foregroundColor = Color::white(),
                      .backgroundColor = Color::black()});
}

AttributedString& underlined(AttributedString& text, std::string_view run) {
    // Like `bold`, no colour is set; only font and underline.
    return appendRun(text, run, {.font = attributedText::normalFont(), .underline = true});
}

} // namespace zorvane
