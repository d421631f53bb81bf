/*
 * Picks a label's alignment from a language guess. The default guesser scans forward from a byte
 * position to the first character with a strong direction and maps that character's script to a
 * tag. The label helper then right-aligns the label when the tag contains he, ar or ur.
 */
#include "toolkit/TextDirection.h"

#include "platform/ui/Label.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace zorvane {

std::optional<std::string> detectLanguage(const std::optional<std::string>& text, std::size_t index) {
    // `index` is used as a byte offset into the UTF-8 text, not as a character count; a missing
    // text, or an offset at or past the end, gives no guess.
    if (!text || index >= text->size()) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    const auto length = static_cast<std::int32_t>(text->size());
    auto i = static_cast<std::int32_t>(index);
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) continue; // an ill-formed byte carries no direction
        const auto direction = u_charDirection(c);
        if (direction != U_LEFT_TO_RIGHT && direction != U_RIGHT_TO_LEFT && direction != U_RIGHT_TO_LEFT_ARABIC)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status)) return "und";
        if (script == USCRIPT_HEBREW) return "he";
        if (script == USCRIPT_ARABIC) return "ar";
        return "und";
    }
    return std::nullopt;
}

void decideTextDirection(Label& label, const LanguageTagger& tagger) {
    // Only the empty string is skipped; a label with no text still goes to the tagger, and the
    // default one returns none, so the label becomes left-aligned.
    if (label.text() == std::optional<std::string>("")) return;
    const auto tag = tagger(label.text(), 0);
    const bool rightToLeft = tag && (tag->find("he") != std::string::npos || tag->find("ar") != std::string::npos ||
                                     tag->find("ur") != std::string::npos);
    label.setTextAlignment(rightToLeft ? TextAlignment::right : TextAlignment::left);
}

} // namespace zorvane
