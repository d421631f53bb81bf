#pragma once

#include <compare>

namespace zorvane {

// A point in time: seconds since 2001-01-01T00:00:00Z, the reference date of the widget's records
// and of the default JSON date rule.
class Date {
  public:
    // Seconds between the Unix epoch and the reference date.
    static constexpr double unixEpochOffset = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}

    // The current time on the main loop's clock (a manual clock under test).
    static Date now();

    static constexpr Date fromTimeIntervalSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromTimeIntervalSince1970(double seconds) { return Date(seconds - unixEpochOffset); }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + unixEpochOffset; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;

  private:
    double seconds_ = 0.0;
};

} // namespace zorvane
