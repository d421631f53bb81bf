/*
 * Keeps an optional process-wide locale override behind a mutex; current returns that override or
 * else ICU's default locale. named normalises identifiers through ICU. The language and region are
 * found by parsing the stored identifier again on each call.
 */
#include "platform/foundation/Locale.h"

#include <mutex>

#include <unicode/locid.h>

namespace zorvane {

namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<Locale>& currentOverride() {
    static std::optional<Locale> locale;
    return locale;
}

std::optional<std::string> nonEmpty(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text);
}

} // namespace

Locale Locale::current() {
    {
        std::lock_guard lock(overrideMutex());
        // The lock is released before ICU is asked, so it guards only the override.
        if (currentOverride()) return *currentOverride();
    }
    return Locale(icu::Locale::getDefault().getName());
}

void Locale::setCurrent(std::optional<Locale> locale) {
    std::lock_guard lock(overrideMutex());
    currentOverride() = std::move(locale);
}

Locale Locale::named(std::string_view identifier) {
    // ICU canonicalises the separators and case, so that equal locales compare equal.
    icu::Locale locale(std::string(identifier).c_str());
    // An identifier that ICU rejects is kept as given rather than refused.
    if (locale.isBogus()) return Locale(std::string(identifier));
    return Locale(locale.getName());
}

std::optional<std::string> Locale::languageCode() const {
    return nonEmpty(icu::Locale(identifier_.c_str()).getLanguage());
}

std::optional<std::string> Locale::countryCode() const {
    return nonEmpty(icu::Locale(identifier_.c_str()).getCountry());
}

} // namespace zorvane
