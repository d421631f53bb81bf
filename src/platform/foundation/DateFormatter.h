#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace zorvane {

// Writes and reads dates by an ICU pattern ("dd MMM yy h:mm a"). A new formatter takes the device's
// time zone, locale and calendar; texts that another program reads or wrote (timestamps of the
// server, file names) come from DateFormatter::machine, which fixes the POSIX locale and the
// Gregorian calendar so that a device set to Thai, Arabic or Persian writes the same digits and year.
//
// The ICU formatter behind it is built on first use and kept until a property changes. ICU
// formatters are not thread-safe: use one DateFormatter from one thread at a time.
class DateFormatter {
  public:
    DateFormatter();
    explicit DateFormatter(std::string pattern);
    static DateFormatter machine(std::string pattern, TimeZone zone = TimeZone::utc());

    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    const std::string& pattern() const { return pattern_; }
    void setPattern(std::string pattern);
    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(TimeZone zone);
    const Locale& locale() const { return locale_; }
    // Unless a calendar was set, the calendar follows the locale, as it does on the device.
    void setLocale(Locale locale);
    const Calendar& calendar() const { return calendar_; }
    void setCalendar(Calendar calendar);

    // The date as text; empty only if ICU cannot build a formatter for the pattern.
    std::string string(Date date) const;
    // The date the whole text stands for, read strictly: every field as the pattern says, nothing
    // before or after, and writing that date gives the text back. None otherwise.
    std::optional<Date> date(std::string_view text) const;

  private:
    class Engine;
    const Engine* engine() const;
    void invalidate();

    std::string pattern_;
    TimeZone timeZone_;
    Locale locale_;
    Calendar calendar_;
    bool calendarIsExplicit_ = false;
    mutable std::unique_ptr<Engine> engine_;
};

} // namespace zorvane
