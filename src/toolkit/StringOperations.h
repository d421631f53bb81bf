#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zorvane {

// Text operations on UTF-8 text. Character offsets count user-perceived characters (grapheme clusters),
// not bytes; an offset past the end counts as the end, and a reversed range gives the empty text.

// Whether a Unicode scalar belongs to a set of characters.
using CharacterPredicate = std::function<bool(char32_t)>;

// Spaces and tabs (Unicode space separators and U+0009), not line breaks.
bool isWhitespace(char32_t scalar);
// Spaces, tabs and line breaks (Unicode White_Space).
bool isWhitespaceOrNewline(char32_t scalar);

// A copy without the characters whose first scalar is in the set.
std::string removingCharacters(std::string_view text, const CharacterPredicate& from);
std::string removingAllWhitespaces(std::string_view text);
// The first character upper-cased, then the rest of the text lower-cased: "hELLO wORLD" is "Hello world".
std::string capitalizingFirstLetter(std::string_view text);
void capitalizeFirstLetter(std::string& text);
// The byte position `from` characters after the start.
std::size_t index(std::string_view text, std::size_t from);
std::string substringFrom(std::string_view text, std::size_t from);
std::string substringTo(std::string_view text, std::size_t to);
// Characters lower to upper, upper not included.
std::string substringWith(std::string_view text, std::size_t lower, std::size_t upper);

// White space and line breaks removed from both ends.
std::string trim(std::string_view text);
// Every literal "<br>" (exact case) replaced; real line breaks are left alone.
std::string removeNewLines(std::string_view text, std::string_view replacement = "");

// Locale-independent case mapping of the whole text.
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);
// The number of characters.
std::size_t characterCount(std::string_view text);

} // namespace zorvane
