#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace zorvane {

// A geographic time zone with its rules (an Olson identifier such as "Asia/Karachi", or "UTC").
// Immutable: copies share one ICU zone, safe to read from several threads.
// The device's zone is injected: the widget reads TimeZone::current(), tests replace it.
class TimeZone {
  public:
    enum class NameStyle { standard, shortStandard, daylightSaving, shortDaylightSaving, generic, shortGeneric };

    // The device's zone: the injected one, else the host's (TZ, /etc/localtime), else UTC.
    static TimeZone current();
    // Replaces the device's zone; none goes back to the host's. Thread-safe.
    static void setCurrent(std::optional<TimeZone> zone);

    // A zone known to the zone database; none for anything else (custom offsets included).
    static std::optional<TimeZone> named(std::string_view identifier);
    // A zone by a common abbreviation ("UTC", "GMT", "PKT", "EST"); none when not one of them.
    static std::optional<TimeZone> byAbbreviation(std::string_view abbreviation);
    static TimeZone utc();

    const std::string& identifier() const { return identifier_; }
    // The zone's name in a language ("Pakistan Standard Time"); none when the locale has no such
    // name for the zone.
    std::optional<std::string> localizedName(NameStyle style, const Locale& locale) const;
    // The short name in effect at a moment ("EST", "EDT", "UTC"), else the offset ("GMT+5").
    std::optional<std::string> abbreviation(Date at) const;
    int secondsFromGMT(Date at) const;
    bool isDaylightSavingTime(Date at) const;

    // For the formatters of this layer, which build ICU objects from it.
    const icu::TimeZone& icuTimeZone() const { return *zone_; }

    friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.identifier_ == b.identifier_; }

  private:
    TimeZone(std::string identifier, std::shared_ptr<const icu::TimeZone> zone)
        : identifier_(std::move(identifier)), zone_(std::move(zone)) {}

    std::string identifier_;
    std::shared_ptr<const icu::TimeZone> zone_;
};

} // namespace zorvane
