#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// Time texts of the chat session. Texts the server reads or wrote are read and written in the POSIX
// locale and the Gregorian calendar, so a device set to Thai or Arabic still sends Western digits and
// Gregorian years; only texts shown to the customer follow the device's locale. Each thread keeps one
// formatter per pattern, zone and locale: building an ICU formatter costs far more than using one.

// `now` as UTC text "yyyy-MM-dd'T'HH:mm:ss" (19 characters), the time every outgoing message carries.
std::string getCurretDateTime(Date now = Date::now());

// A server time "yyyy-MM-dd'T'HH:mm:ss" in UTC; none for any other text, whatever the device's zone.
std::optional<Date> convertTimeStampToDate(std::string_view text);

// A time "yyyy-MM-dd'T'HH:mm:ss" of `zone` written "hh:mm aa" in that zone and `locale`; "" for
// empty text and for text of another form.
std::string convertIsoStrigToDate(std::string_view strDate, const TimeZone& zone = TimeZone::current(),
                                  const Locale& locale = Locale::current());

// A time of day "h:mm a" ("9:05 PM") in `zone` as UTC text "H:mm:ss". The zone's offset is the one
// in effect on the day of `on` in that zone, so the answer follows daylight saving; a time the
// zone skips that day, and text of another form, give none.
std::optional<std::string> localToUTC(std::string_view dateStr, Date on = Date::now(),
                                      const TimeZone& zone = TimeZone::current());

} // namespace zorvane
