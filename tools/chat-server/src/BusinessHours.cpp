/*
 * Keeps one optional open interval per weekday, answers whether a given minute falls inside that
 * day's interval, and takes the minute of the day from the widget's fixed-width UTC time text.
 */
#include "BusinessHours.h"

#include <cctype>

namespace zorvane::chatserver {

void BusinessHours::setDay(int dayIndex, std::optional<Interval> hours) {
    // An index outside 0 to 6 is ignored without a word.
    if (dayIndex >= 0 && dayIndex < 7) days_[static_cast<std::size_t>(dayIndex)] = hours;
}

std::optional<BusinessHours::Interval> BusinessHours::day(int dayIndex) const {
    if (dayIndex < 0 || dayIndex >= 7) return std::nullopt;
    return days_[static_cast<std::size_t>(dayIndex)];
}

bool BusinessHours::isOpen(int dayIndex, int minuteOfDay) const {
    const auto hours = day(dayIndex);
    // With opens 540 and closes 1020, minute 1019 is open and minute 1020 is closed. A day with no
    // interval is closed all day.
    return hours && minuteOfDay >= hours->opens && minuteOfDay < hours->closes;
}

std::optional<int> BusinessHours::minuteOfDay(std::string_view text) {
    // yyyy-MM-dd HH:mm:ss
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        // Each 'd' position must hold a digit, and every other position must match the shape's
        // character exactly.
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
    }
    auto two = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    // Fixed offsets into the shape. For the time part "09:30:15", hour is 9 and minute is 30, so
    // the result is 570.
    const int month = two(5), dayOfMonth = two(8), hour = two(11), minute = two(14), second = two(17);
    // Day 31 is accepted for every month: only the ranges are checked, not the calendar.
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return hour * 60 + minute;
}

} // namespace zorvane::chatserver
