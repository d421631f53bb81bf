#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// A language and region, named by its ICU identifier ("pt_BR", "en_US_POSIX", "th_TH").
// The device's locale is injected: the widget reads Locale::current(), tests replace it.
class Locale {
  public:
    // The device's locale: the injected one, else the process default of ICU (from LANG/LC_ALL).
    static Locale current();
    // Replaces the device's locale; none goes back to the process default. Thread-safe.
    static void setCurrent(std::optional<Locale> locale);

    // Any identifier is accepted, as on the device; "pt-BR" and "pt_BR" name the same locale.
    static Locale named(std::string_view identifier);
    // The fixed locale for machine texts: ASCII digits, Gregorian calendar, English names, never
    // changed by the user's settings.
    static Locale posix() { return named("en_US_POSIX"); }

    const std::string& identifier() const { return identifier_; }
    std::optional<std::string> languageCode() const;
    // The region ("BR" for "pt_BR"); none when the identifier names no region.
    std::optional<std::string> countryCode() const;

    friend bool operator==(const Locale&, const Locale&) = default;

  private:
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    std::string identifier_;
};

} // namespace zorvane
