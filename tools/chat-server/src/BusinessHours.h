#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zorvane::chatserver {

// The organisation's opening hours, in UTC, one interval per weekday (Sunday 0 ... Saturday 6).
class BusinessHours {
  public:
    // Minutes since midnight; open from `opens` up to, not including, `closes`.
    struct Interval {
        int opens = 0;
        int closes = 0;
    };

    void setDay(int dayIndex, std::optional<Interval> hours);
    std::optional<Interval> day(int dayIndex) const;

    // Whether agents are on duty at `minuteOfDay` of the day `dayIndex`; a day out of range is closed.
    bool isOpen(int dayIndex, int minuteOfDay) const;

    // The minute of the day of a time written "yyyy-MM-dd HH:mm:ss", as the widget sends it; absent for
    // any other text. The date part is checked for shape only: the widget names the weekday separately.
    static std::optional<int> minuteOfDay(std::string_view utcTimeDate);

  private:
    std::array<std::optional<Interval>, 7> days_{};
};

} // namespace zorvane::chatserver
