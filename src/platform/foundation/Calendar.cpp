#include "platform/foundation/Calendar.h"

#include <cmath>
#include <memory>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace zorvane {

namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string>& currentOverride() {
    static std::optional<std::string> identifier;
    return identifier;
}

// An ICU calendar of the given system, in the given zone.
std::unique_ptr<icu::Calendar> makeIcuCalendar(const std::string& identifier, const TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("und");
    locale.setKeywordValue("calendar", identifier.c_str(), status);
    if (U_FAILURE(status)) return nullptr;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone.icuTimeZone(), locale, status));
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

} // namespace

Calendar Calendar::current() {
    {
        std::lock_guard lock(overrideMutex());
        if (currentOverride()) return Calendar(*currentOverride(), TimeZone::current());
    }
    return forLocale(Locale::current());
}

void Calendar::setCurrent(std::optional<Calendar> calendar) {
    std::lock_guard lock(overrideMutex());
    // Only the system is injected; the zone always follows the device's.
    currentOverride() = calendar ? std::optional(calendar->identifier_) : std::nullopt;
}

Calendar Calendar::gregorian() { return Calendar("gregorian", TimeZone::current()); }

Calendar Calendar::forLocale(const Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::Locale(locale.identifier().c_str()), status));
    if (U_FAILURE(status) || !calendar) return gregorian();
    return Calendar(calendar->getType(), TimeZone::current());
}

std::optional<Calendar> Calendar::named(std::string_view identifier) {
    // ICU quietly falls back to Gregorian for an unknown type; a round trip tells the two apart.
    const std::string id(identifier);
    auto calendar = makeIcuCalendar(id, TimeZone::utc());
    if (!calendar || id != calendar->getType()) return std::nullopt;
    return Calendar(id, TimeZone::current());
}

int Calendar::weekday(Date date) const {
    auto calendar = makeIcuCalendar(identifier_, timeZone_);
    if (!calendar) return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date.timeIntervalSince1970() * 1000.0, status);
    const int32_t day = calendar->get(UCAL_DAY_OF_WEEK, status);
    return U_SUCCESS(status) ? day : 0;
}

std::optional<Date> Calendar::adding(int days, Date to) const {
    auto calendar = makeIcuCalendar(identifier_, timeZone_);
    if (!calendar) return std::nullopt;
    // ICU counts whole milliseconds: move the whole part and carry the rest over unchanged, so that
    // adding zero days gives back the very same date.
    const double millis = to.timeIntervalSince1970() * 1000.0;
    const double whole = std::floor(millis);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(whole, status);
    calendar->add(UCAL_DATE, days, status);
    const double moved = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return to.addingTimeInterval((moved - whole) / 1000.0);
}

} // namespace zorvane
