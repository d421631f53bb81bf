#include "platform/foundation/DateFormatter.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace zorvane {

// The cached ICU formatter, built from the properties at the time of first use.
class DateFormatter::Engine {
  public:
    std::unique_ptr<icu::SimpleDateFormat> format;
};

namespace {

constexpr double millisPerSecond = 1000.0;

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const std::string& pattern, const TimeZone& zone,
                                                  const Locale& locale, const Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale(locale.identifier().c_str());
    // The calendar system goes in as a locale keyword, so that ICU also takes that calendar's
    // names of months and eras for this language.
    icuLocale.setKeywordValue("calendar", calendar.identifier().c_str(), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern), icuLocale, status);
    if (U_FAILURE(status)) return nullptr;
    format->setTimeZone(zone.icuTimeZone());
    // Strict reading: no guessing of out-of-range fields, no skipped punctuation, no partial
    // literals. (Turning off ICU's "multiple patterns" would also stop "E" from reading "Tue".)
    format->setLenient(false);
    format->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
    format->setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
    format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    if (U_FAILURE(status)) return nullptr;
    return format;
}

} // namespace

DateFormatter::DateFormatter()
    : timeZone_(TimeZone::current()), locale_(Locale::current()), calendar_(Calendar::current()) {}

DateFormatter::DateFormatter(std::string pattern) : DateFormatter() { pattern_ = std::move(pattern); }

DateFormatter DateFormatter::machine(std::string pattern, TimeZone zone) {
    DateFormatter formatter(std::move(pattern));
    formatter.setTimeZone(std::move(zone));
    formatter.setLocale(Locale::posix());
    formatter.setCalendar(Calendar::gregorian());
    return formatter;
}

DateFormatter::DateFormatter(const DateFormatter& other)
    : pattern_(other.pattern_), timeZone_(other.timeZone_), locale_(other.locale_), calendar_(other.calendar_),
      calendarIsExplicit_(other.calendarIsExplicit_) {}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) {
        pattern_ = other.pattern_;
        timeZone_ = other.timeZone_;
        locale_ = other.locale_;
        calendar_ = other.calendar_;
        calendarIsExplicit_ = other.calendarIsExplicit_;
        invalidate();
    }
    return *this;
}

DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

void DateFormatter::invalidate() { engine_.reset(); }

void DateFormatter::setPattern(std::string pattern) {
    pattern_ = std::move(pattern);
    invalidate();
}

void DateFormatter::setTimeZone(TimeZone zone) {
    timeZone_ = std::move(zone);
    calendar_.setTimeZone(timeZone_);
    invalidate();
}

void DateFormatter::setLocale(Locale locale) {
    locale_ = std::move(locale);
    if (!calendarIsExplicit_) {
        calendar_ = Calendar::forLocale(locale_);
        calendar_.setTimeZone(timeZone_);
    }
    invalidate();
}

void DateFormatter::setCalendar(Calendar calendar) {
    calendar_ = std::move(calendar);
    calendar_.setTimeZone(timeZone_);
    calendarIsExplicit_ = true;
    invalidate();
}

const DateFormatter::Engine* DateFormatter::engine() const {
    if (!engine_) {
        auto engine = std::make_unique<Engine>();
        engine->format = makeFormat(pattern_, timeZone_, locale_, calendar_);
        if (!engine->format) return nullptr;
        engine_ = std::move(engine);
    }
    return engine_.get();
}

std::string DateFormatter::string(Date date) const {
    const Engine* cached = engine();
    if (!cached) return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    cached->format->format(date.timeIntervalSince1970() * millisPerSecond, text, nullptr, status);
    if (U_FAILURE(status)) return {};
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    const Engine* cached = engine();
    if (!cached || text.empty()) return std::nullopt;
    const icu::UnicodeString input = fromUtf8(text);
    icu::ParsePosition position(0);
    const UDate millis = cached->format->parse(input, position);
    // ICU stops at the first character it cannot use and reports success for what came before;
    // only a read of the whole text is a date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // Even when strict, ICU skips blanks before a number and takes extra leading zeros
    // ("2024-03-05T 14:07:09", "02024-..."), and it ignores a weekday that does not match the date.
    // A text is only taken if writing its date gives that very text back.
    icu::UnicodeString written;
    UErrorCode status = U_ZERO_ERROR;
    cached->format->format(millis, written, nullptr, status);
    if (U_FAILURE(status) || written != input) return std::nullopt;
    return Date::fromTimeIntervalSince1970(millis / millisPerSecond);
}

} // namespace zorvane
