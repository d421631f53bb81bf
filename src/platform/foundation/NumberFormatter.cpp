/*
 * Wraps an ICU `NumberFormat`, built lazily from the style, locale, separator and minimum fraction
 * digits and cached in `engine_`. Every setter and copy assignment drops the cache, so the next
 * call rebuilds it. `string` formats through the cached engine into UTF-8, and `number` parses
 * only when the whole text is consumed. `parseDecimal` needs no engine: it reads a locale-free
 * decimal by hand into its value, significant digits and power of ten. A copy carries the settings
 * but not the engine.
 */
#include "platform/foundation/NumberFormatter.h"

#include <charconv>
#include <limits>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>

namespace zorvane {

class NumberFormatter::Engine {
  public:
    std::unique_ptr<icu::NumberFormat> format;
};

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

// Returns null on any ICU failure, or when a separator is requested from a format that is not a
// `DecimalFormat`. Callers treat null as being unable to format.
std::unique_ptr<icu::NumberFormat> makeFormat(NumberFormatter::Style style, const Locale& locale,
                                              const std::optional<std::string>& decimalSeparator,
                                              std::optional<int> minimumFractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.identifier().c_str());
    std::unique_ptr<icu::NumberFormat> format;
    if (style == NumberFormatter::Style::none) {
        // Whole numbers only, no grouping, as a formatter without a style writes them.
        format.reset(new icu::DecimalFormat(icu::UnicodeString(u"0"), icu::DecimalFormatSymbols(icuLocale, status),
                                            status));
    } else {
        format.reset(icu::NumberFormat::createInstance(
            icuLocale, style == NumberFormatter::Style::currency ? UNUM_CURRENCY : UNUM_DECIMAL, status));
    }
    if (U_FAILURE(status) || !format) return nullptr;
    if (decimalSeparator) {
        // Only `DecimalFormat` exposes its symbols, so the override needs the cast.
        auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
        if (!decimal) return nullptr;
        // The formatter's symbols are read-only, so a copy is edited and then installed.
        icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
        const auto separator = fromUtf8(*decimalSeparator);
        symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, separator);
        // Currency amounts use their own separator symbol, which must follow the one that was set.
        symbols.setSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol, separator);
        decimal->setDecimalFormatSymbols(symbols);
    }
    if (minimumFractionDigits) {
        format->setMinimumFractionDigits(*minimumFractionDigits);
        // The maximum is raised when it falls below the requested minimum; for example, a minimum
        // of 5 against a maximum of 3 raises the maximum to 5.
        if (format->getMaximumFractionDigits() < *minimumFractionDigits)
            format->setMaximumFractionDigits(*minimumFractionDigits);
    }
    return format;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

NumberFormatter::NumberFormatter() : locale_(Locale::current()) {}

NumberFormatter::NumberFormatter(Style style) : NumberFormatter() { style_ = style; }

// `engine_` is left empty, so the copy builds its own ICU formatter on first use.
NumberFormatter::NumberFormatter(const NumberFormatter& other)
    : style_(other.style_), locale_(other.locale_), decimalSeparator_(other.decimalSeparator_),
      minimumFractionDigits_(other.minimumFractionDigits_) {}

NumberFormatter& NumberFormatter::operator=(const NumberFormatter& other) {
    if (this != &other) {
        style_ = other.style_;
        locale_ = other.locale_;
        decimalSeparator_ = other.decimalSeparator_;
        minimumFractionDigits_ = other.minimumFractionDigits_;
        // The cached engine reflected the old settings, so it is dropped.
        invalidate();
    }
    return *this;
}

NumberFormatter::NumberFormatter(NumberFormatter&&) noexcept = default;
NumberFormatter& NumberFormatter::operator=(NumberFormatter&&) noexcept = default;
NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::invalidate() { engine_.reset(); }

void NumberFormatter::setStyle(Style style) {
    style_ = style;
    invalidate();
}

void NumberFormatter::setLocale(Locale locale) {
    locale_ = std::move(locale);
    invalidate();
}

void NumberFormatter::setDecimalSeparator(std::optional<std::string> separator) {
    decimalSeparator_ = std::move(separator);
    invalidate();
}

void NumberFormatter::setMinimumFractionDigits(std::optional<int> digits) {
    minimumFractionDigits_ = digits;
    invalidate();
}

const NumberFormatter::Engine* NumberFormatter::engine() const {
    if (!engine_) {
        auto engine = std::make_unique<Engine>();
        engine->format = makeFormat(style_, locale_, decimalSeparator_, minimumFractionDigits_);
        // Nothing is cached when the build fails, so every later call tries again.
        if (!engine->format) return nullptr;
        engine_ = std::move(engine);
    }
    return engine_.get();
}

std::string NumberFormatter::string(double number) const {
    const Engine* cached = engine();
    // Without an engine, the result is an empty string.
    if (!cached) return {};
    icu::UnicodeString text;
    cached->format->format(number, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string NumberFormatter::string(std::int64_t number) const {
    const Engine* cached = engine();
    if (!cached) return {};
    icu::UnicodeString text;
    cached->format->format(static_cast<int64_t>(number), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<double> NumberFormatter::number(std::string_view text) const {
    const Engine* cached = engine();
    if (!cached || text.empty()) return std::nullopt;
    const icu::UnicodeString input = fromUtf8(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    cached->format->parse(input, result, position);
    // ICU reads the longest number it can; a number followed by anything else is no number.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // `getDouble` also converts integer results, so text like "1,234" parsed as a whole number
    // still comes back as a double.
    const double value = result.getDouble(status);
    if (U_FAILURE(status)) return std::nullopt;
    return value;
}

std::optional<NumberFormatter::Decimal> NumberFormatter::parseDecimal(std::string_view text) {
    // Checked by hand first: from_chars would also take "inf", "nan" and hexadecimal forms.
    std::size_t i = 0;
    // Only a leading minus is accepted; a plus sign stops the digit scan and fails the final
    // length check.
    if (i < text.size() && text[i] == '-') ++i;
    std::string mantissa;
    int fractionDigits = 0;
    bool anyDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        mantissa += text[i++];
        anyDigit = true;
    }
    // Both ".5" and "5." are accepted, as long as at least one digit appears on either side of the
    // point.
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            mantissa += text[i++];
            ++fractionDigits;
            anyDigit = true;
        }
    }
    // A lone "-" or "." has no digits and is rejected.
    if (!anyDigit) return std::nullopt;
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const auto* begin = text.data() + i + 1;
        const auto* end = text.data() + text.size();
        // `from_chars` does not accept a leading '+', so it is skipped here. "1e" and "1e+" are
        // rejected because no digit or minus follows.
        if (begin < end && *begin == '+') ++begin;
        if (begin == end || (!isDigit(*begin) && *begin != '-')) return std::nullopt;
        // An exponent too large for an int makes `from_chars` report an error, and the text is
        // rejected.
        const auto [stop, error] = std::from_chars(begin, end, exponent);
        if (error != std::errc() || stop != end) return std::nullopt;
        i = text.size();
    }
    if (i != text.size()) return std::nullopt;

    Decimal decimal;
    // The grammar has already been checked, so `from_chars` only has to produce the double for the
    // whole text.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), decimal.value);
    if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    // Leading zeros are stripped and trailing ones kept; for example, "0012.50" gives digits
    // "001250", mantissa "1250" and exponent -2.
    const auto significant = mantissa.find_first_not_of('0');
    decimal.mantissa = significant == std::string::npos ? "0" : mantissa.substr(significant);
    // The sign is added only to a nonzero mantissa, so "-0.0" gives mantissa "0".
    if (text[0] == '-' && decimal.mantissa != "0") decimal.mantissa.insert(0, "-");
    // The arithmetic is done in long long to avoid overflow. For example, "1.5e3" has mantissa
    // "15", one fraction digit and exponent 3, giving a scaled exponent of 2, so 15 x 10^2 = 1500.
    const long long scaled = static_cast<long long>(exponent) - fractionDigits;
    // `fractionDigits` is never negative, so `scaled` cannot exceed the int exponent; only the
    // lower bound needs checking.
    if (scaled < std::numeric_limits<int>::min()) return std::nullopt;
    decimal.exponent = static_cast<int>(scaled);
    return decimal;
}

} // namespace zorvane
