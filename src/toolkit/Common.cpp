/*
 * Holds the screens' shared helpers: an e-mail check run with an ICU regular expression compiled
 * once, a plain Back bar item, and the current locale's region code.
 */
#include "toolkit/Common.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/BarButtonItem.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace zorvane {

namespace {

constexpr std::string_view emailPattern = R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})";

// Compiled once; a compiled ICU pattern may be shared by matchers on any thread.
const icu::RegexPattern* compiledEmailPattern() {
    // The lambda runs once; if compiling fails, the cached pointer stays null for the rest of the
    // run and isValid answers false for every text.
    static const icu::RegexPattern* pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        auto* compiled = icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(icu::StringPiece(emailPattern.data(), static_cast<int32_t>(emailPattern.size()))),
            0, parseError, status);
        if (U_FAILURE(status)) {
            delete compiled;
            return static_cast<icu::RegexPattern*>(nullptr);
        }
        return compiled;
    }();
    return pattern;
}

} // namespace

bool Common::isValid(std::string_view email) {
    const auto* pattern = compiledEmailPattern();
    if (!pattern) return false;
    const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(email.data(), static_cast<int32_t>(email.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool whole = matcher->matches(status); // the whole text, as a predicate's MATCHES
    return U_SUCCESS(status) && whole;
}

std::shared_ptr<BarButtonItem> Common::getBackButton() {
    auto item = std::make_shared<BarButtonItem>();
    item->setTitle("Back");
    return item;
}

std::optional<std::string> Common::getCurrentCode() {
    auto code = Locale::current().countryCode();
    // An empty code counts as no region, so callers only see a non-empty string or none.
    if (code && code->empty()) return std::nullopt;
    return code;
}

} // namespace zorvane
