#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zorvane {

class Label;

// Guesses the language of a text at a character index; none when it cannot tell.
using LanguageTagger = std::function<std::optional<std::string>(const std::optional<std::string>& text, std::size_t index)>;

// The default guess, from the script of the first strong character (ICU): "he" for Hebrew, "ar" for Arabic
// (Urdu and Persian share it), "und" for any other script, none for a text without a strong character.
std::optional<std::string> detectLanguage(const std::optional<std::string>& text, std::size_t index);

// Right-aligns the label when its text is Hebrew, Arabic or Urdu ("he", "ar" or "ur" contained in the language
// tag, so a tag with a region or script suffix counts too), left-aligns it otherwise. A label whose text is
// the empty string keeps its alignment.
void decideTextDirection(Label& label, const LanguageTagger& tagger = detectLanguage);

} // namespace zorvane
