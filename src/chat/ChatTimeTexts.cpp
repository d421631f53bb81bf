#include "chat/ChatTimeTexts.h"

#include "entry/UtilsClassChat.h"
#include "platform/foundation/DateFormatter.h"

#include <map>
#include <tuple>

namespace zorvane {

namespace {

// One formatter per pattern, zone and locale on each thread (ICU formatters are not thread-safe).
// No locale means a machine formatter: POSIX locale, Gregorian calendar.
const DateFormatter& formatter(const std::string& pattern, const TimeZone& zone,
                               const std::optional<Locale>& shownIn = std::nullopt) {
    using Key = std::tuple<std::string, std::string, std::string>;
    thread_local std::map<Key, DateFormatter> formatters;
    Key key{pattern, zone.identifier(), shownIn ? shownIn->identifier() : std::string()};
    auto found = formatters.find(key);
    if (found != formatters.end()) return found->second;
    DateFormatter made = DateFormatter::machine(pattern, zone);
    if (shownIn) {
        // Shown text: the locale's own calendar, as the device would write it.
        made = DateFormatter(pattern);
        made.setTimeZone(zone);
        made.setLocale(*shownIn);
    }
    return formatters.emplace(std::move(key), std::move(made)).first->second;
}

const std::string serverPattern = "yyyy-MM-dd'T'HH:mm:ss";

} // namespace

std::string getCurretDateTime(Date now) { return formatter(serverPattern, TimeZone::utc()).string(now); }

std::optional<Date> convertTimeStampToDate(std::string_view text) {
    return UtilsClassChat::sheard().convertTimeStampToDate(text);
}

std::string convertIsoStrigToDate(std::string_view strDate, const TimeZone& zone, const Locale& locale) {
    if (strDate.empty()) return "";
    const std::optional<Date> date = formatter(serverPattern, zone).date(strDate);
    if (!date) return "";
    return formatter("hh:mm aa", zone, locale).string(*date);
}

std::optional<std::string> localToUTC(std::string_view dateStr, Date on, const TimeZone& zone) {
    // A bare time of day would be read on 1970-01-01, whose offset can differ from today's (daylight
    // saving, zones that changed since): read it on the given day instead.
    std::string dated = formatter("yyyy-MM-dd", zone).string(on);
    dated += ' ';
    dated += dateStr;
    const std::optional<Date> date = formatter("yyyy-MM-dd h:mm a", zone).date(dated);
    if (!date) return std::nullopt;
    return formatter("H:mm:ss", TimeZone::utc()).string(*date);
}

} // namespace zorvane
