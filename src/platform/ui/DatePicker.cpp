/*
 * Keeps the picked date inside optional bounds. Every write of the date and every change of a
 * bound goes through clamped, so a date outside the bounds is moved to the nearer bound.
 * Registered properties use the same setters, so they clamp too.
 */
#include "platform/ui/DatePicker.h"

namespace zorvane {

DatePicker::DatePicker() : date_(Date::now()) {
    registerProperty<Mode>("datePickerMode", [this] { return datePickerMode(); }, [this](Mode v) { setDatePickerMode(v); });
    registerProperty<Style>("preferredDatePickerStyle", [this] { return preferredDatePickerStyle(); },
                            [this](Style v) { setPreferredDatePickerStyle(v); });
    registerProperty<Date>("date", [this] { return date(); }, [this](Date v) { setDate(v); });
    registerProperty<int>("minuteInterval", [this] { return minuteInterval(); }, [this](int v) { setMinuteInterval(v); });
}

Date DatePicker::clamped(Date date) const {
    if (minimumDate_ && date < *minimumDate_) return *minimumDate_;
    if (maximumDate_ && date > *maximumDate_) return *maximumDate_;
    return date;
}

void DatePicker::setDate(Date date, bool) { date_ = clamped(date); }

void DatePicker::setMinimumDate(std::optional<Date> date) {
    minimumDate_ = date;
    date_ = clamped(date_);
}

void DatePicker::setMaximumDate(std::optional<Date> date) {
    maximumDate_ = date;
    date_ = clamped(date_);
}

void DatePicker::userPicks(Date date) {
    // A disabled picker ignores the pick. Otherwise the date is clamped and stored before
    // valueChanged goes out, so handlers read the new value.
    if (!isEnabled()) return;
    setDate(date);
    sendActions(valueChanged);
}

} // namespace zorvane
