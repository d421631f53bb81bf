#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace zorvane {

// Sets the device's locale and time zone for one test and puts the defaults back afterwards, so
// that no test depends on the machine's TZ or LANG.
class ScopedDeviceSettings {
  public:
    ScopedDeviceSettings(std::string_view locale, std::string_view zone) {
        Locale::setCurrent(Locale::named(locale));
        TimeZone::setCurrent(TimeZone::named(zone).value());
        Calendar::setCurrent(std::nullopt);
    }
    ~ScopedDeviceSettings() {
        Locale::setCurrent(std::nullopt);
        TimeZone::setCurrent(std::nullopt);
        Calendar::setCurrent(std::nullopt);
    }
    ScopedDeviceSettings(const ScopedDeviceSettings&) = delete;
    ScopedDeviceSettings& operator=(const ScopedDeviceSettings&) = delete;
};

} // namespace zorvane
