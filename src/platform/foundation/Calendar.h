#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace zorvane {

// A calendar system (ICU's type: "gregorian", "buddhist", "persian", ...) and the time zone its
// days are counted in. A value: cheap to copy, each call builds its own ICU calendar.
class Calendar {
  public:
    // The device's calendar: the injected one, else the current locale's, in the current time zone.
    static Calendar current();
    // Replaces the device's calendar system; none goes back to the current locale's. Thread-safe.
    static void setCurrent(std::optional<Calendar> calendar);

    static Calendar gregorian();
    // The calendar a locale uses by default ("th_TH" counts Buddhist years).
    static Calendar forLocale(const Locale& locale);
    // A calendar system ICU knows; none for anything else.
    static std::optional<Calendar> named(std::string_view identifier);

    const std::string& identifier() const { return identifier_; }
    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(TimeZone zone) { timeZone_ = std::move(zone); }

    // The day of the week of a moment in this calendar's zone: Sunday = 1 ... Saturday = 7, whatever
    // the locale's first day of the week (0 only if ICU cannot compute it).
    int weekday(Date date) const;
    // The same clock time a number of calendar days later (earlier when negative), also across a
    // daylight-saving change. None only if ICU cannot compute it.
    std::optional<Date> adding(int days, Date to) const;

    friend bool operator==(const Calendar&, const Calendar&) = default;

  private:
    Calendar(std::string identifier, TimeZone zone) : identifier_(std::move(identifier)), timeZone_(std::move(zone)) {}

    std::string identifier_;
    TimeZone timeZone_;
};

} // namespace zorvane
