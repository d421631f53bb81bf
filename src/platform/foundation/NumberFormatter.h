#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Locale.h"

namespace zorvane {

// Writes and reads numbers the way a locale does ("1,234,567" in English, "1.234.567" in German,
// "R$ 1.234,56" as Brazilian currency). A new formatter takes the device's locale.
//
// The ICU formatter behind it is built on first use and kept until a property changes. ICU
// formatters are not thread-safe: use one NumberFormatter from one thread at a time.
class NumberFormatter {
  public:
    enum class Style { none, decimal, currency };

    // A number read from text without any locale, with the digits as written: "12.50" is 1250 x 10^-2.
    struct Decimal {
        double value = 0.0;
        // The written digits read as a whole number (without the point), and the power of ten that
        // scales them; the value is mantissa x 10^exponent.
        std::string mantissa;
        int exponent = 0;
        // Digits after the point, as written and after the exponent: "12.50" 2, "1.5e3" 0, "1e-4" 4.
        int significantFractionalDecimalDigits() const { return exponent < 0 ? -exponent : 0; }
    };

    NumberFormatter();
    explicit NumberFormatter(Style style);

    NumberFormatter(const NumberFormatter& other);
    NumberFormatter& operator=(const NumberFormatter& other);
    NumberFormatter(NumberFormatter&&) noexcept;
    NumberFormatter& operator=(NumberFormatter&&) noexcept;
    ~NumberFormatter();

    Style style() const { return style_; }
    void setStyle(Style style);
    const Locale& locale() const { return locale_; }
    void setLocale(Locale locale);
    // The locale's own separator unless one is set.
    const std::optional<std::string>& decimalSeparator() const { return decimalSeparator_; }
    void setDecimalSeparator(std::optional<std::string> separator);
    // Fraction digits always written, zeros included ("12.50" with 2); the locale's default unless set.
    const std::optional<int>& minimumFractionDigits() const { return minimumFractionDigits_; }
    void setMinimumFractionDigits(std::optional<int> digits);

    // Empty only if ICU cannot build a formatter for the locale.
    std::string string(double number) const;
    std::string string(std::int64_t number) const;
    // The number the whole text stands for in this style and locale; none otherwise.
    std::optional<double> number(std::string_view text) const;

    // Reads "-12.5", ".5", "1.5e3", "2E-4" with "." as the point whatever the device's locale; the
    // whole text, nothing else (no blanks, signs "+", grouping, "inf" or "nan").
    static std::optional<Decimal> parseDecimal(std::string_view text);

  private:
    class Engine;
    const Engine* engine() const;
    void invalidate();

    Style style_ = Style::none;
    Locale locale_;
    std::optional<std::string> decimalSeparator_;
    std::optional<int> minimumFractionDigits_;
    mutable std::unique_ptr<Engine> engine_;
};

} // namespace zorvane
