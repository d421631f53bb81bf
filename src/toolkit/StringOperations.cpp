/*
 * Implements the UTF-8 text helpers on top of ICU. Character positions come from a grapheme break
 * iterator that yields the byte offset of every boundary, and slicing, counting and filtering all
 * walk that list, so each call scans the whole text again. Case mapping goes through an ICU
 * Unicode string with the root locale. Trimming instead steps scalar by scalar with ICU's UTF-8
 * macros, so it works on code points rather than whole characters.
 */
#include "toolkit/StringOperations.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

namespace zorvane {
namespace {

// Byte offsets of the character (grapheme cluster) boundaries, 0 and the end included.
std::vector<std::size_t> boundaries(std::string_view text) {
    // Starts with 0 so that each pair of neighbouring entries marks one character; an empty text
    // yields just {0}, a count of zero.
    std::vector<std::size_t> result{0};
    if (text.empty()) return result;
    UErrorCode status = U_ZERO_ERROR;
    // One status is threaded through every ICU call, so a failure at any step skips the later
    // steps and lands in the fallback below.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) iterator->setText(utext, status);
    if (U_FAILURE(status)) { // no ICU data: one character per byte is better than nothing
        utext_close(utext);
        for (std::size_t i = 1; i <= text.size(); ++i)
            result.push_back(i);
        return result;
    }
    // next() returns each boundary after the start and ends with the text's end; for "é" written
    // as e plus a combining accent (3 bytes) the list is {0, 3}.
    for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next())
        result.push_back(static_cast<std::size_t>(b)); // UTF-8 UText indices are byte offsets
    utext_close(utext);
    return result;
}

char32_t firstScalar(std::string_view character) {
    int32_t offset = 0;
    UChar32 scalar = 0;
    // Only the first scalar of a character is tested, so an accented cluster is judged by its base
    // letter; an ill-formed leading sequence comes back negative and becomes U+FFFD.
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset, static_cast<int32_t>(character.size()), scalar);
    return scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar);
}

// Keeps or drops whole characters, so a combining mark is never separated from its base.
template <class Keep> std::string filterCharacters(std::string_view text, Keep keep) {
    const auto cuts = boundaries(text);
    std::string out;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const auto character = text.substr(cuts[i], cuts[i + 1] - cuts[i]);
        if (keep(character)) out.append(character);
    }
    return out;
}

std::string mapCase(std::string_view text, bool upper) {
    // Full case mapping can change the length, as "ß" upper-cases to "SS"; the root locale keeps
    // the result the same whatever the device locale is.
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (upper)
        unicode.toUpper(icu::Locale::getRoot());
    else
        unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace

bool isWhitespace(char32_t scalar) {
    // The tab is added by hand because U+0009 is a control character, not a space separator; line
    // breaks are neither, so they are kept.
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

// ICU's White_Space property, which includes line feed, carriage return and tab.
bool isWhitespaceOrNewline(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)); }

std::string removingCharacters(std::string_view text, const CharacterPredicate& from) {
    return filterCharacters(text, [&](std::string_view character) { return !from(firstScalar(character)); });
}

std::string removingAllWhitespaces(std::string_view text) { return removingCharacters(text, isWhitespace); }

std::string capitalizingFirstLetter(std::string_view text) {
    if (text.empty()) return {};
    // The whole text is lower-cased first and the rest is cut from that copy at its own first
    // boundary, because case mapping can change byte lengths; "hELLO" gives "H" + "ello".
    const std::string rest = lowercased(text);
    return uppercased(text.substr(0, index(text, 1))) + rest.substr(index(rest, 1));
}

void capitalizeFirstLetter(std::string& text) { text = capitalizingFirstLetter(text); }

// Boundary number `from`, or the text's length when past the end: for "añb" (4 bytes), index 2 is
// 3 and index 9 is 4.
std::size_t index(std::string_view text, std::size_t from) {
    const auto cuts = boundaries(text);
    return from < cuts.size() ? cuts[from] : text.size();
}

std::string substringFrom(std::string_view text, std::size_t from) { return std::string(text.substr(index(text, from))); }

std::string substringTo(std::string_view text, std::size_t to) { return std::string(text.substr(0, index(text, to))); }

std::string substringWith(std::string_view text, std::size_t lower, std::size_t upper) {
    const std::size_t start = index(text, lower), end = index(text, upper);
    // A reversed range, such as lower 3 and upper 1, yields empty text instead of a negative
    // length.
    return end > start ? std::string(text.substr(start, end - start)) : std::string();
}

std::string trim(std::string_view text) {
    // Scalar by scalar from each end.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    // The forward pass stops at the first ill-formed byte or non-white-space scalar.
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV steps back one scalar without crossing `start`, so the two passes never overlap;
        // text made only of white space ends with start equal to end and returns empty.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string removeNewLines(std::string_view text, std::string_view replacement) {
    constexpr std::string_view tag = "<br>";
    std::string out;
    std::size_t position = 0;
    // The search resumes after each tag, so replacement text is never searched again; "a<br>b<br>"
    // with " " gives "a b ".
    for (std::size_t found; (found = text.find(tag, position)) != std::string_view::npos; position = found + tag.size()) {
        out.append(text.substr(position, found - position));
        out.append(replacement);
    }
    out.append(text.substr(position));
    return out;
}

std::string uppercased(std::string_view text) { return mapCase(text, true); }

std::string lowercased(std::string_view text) { return mapCase(text, false); }

// Subtracts the leading 0 boundary, so "" has 0 characters.
std::size_t characterCount(std::string_view text) { return boundaries(text).size() - 1; }

} // namespace zorvane
