#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

#include <optional>

namespace zorvane {

// Picks a date (and/or time). Setting the date from code sends nothing; a person picking (`userPicks`)
// sends valueChanged. The date stays within the minimum and maximum when they are set.
class DatePicker : public Control {
    ZORVANE_OBJECT(DatePicker)
  public:
    enum class Mode { time, date, dateAndTime, countDownTimer };
    enum class Style { automatic, wheels, compact, inline_ };

    DatePicker();

    Mode datePickerMode() const { return mode_; }
    void setDatePickerMode(Mode mode) { mode_ = mode; }
    Style preferredDatePickerStyle() const { return style_; }
    void setPreferredDatePickerStyle(Style style) { style_ = style; }
    Date date() const { return date_; }
    void setDate(Date date, bool animated = false);
    std::optional<Date> minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<Date> date);
    std::optional<Date> maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<Date> date);
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes) { minuteInterval_ = minutes; }

    // A person turns the wheels to `date`.
    void userPicks(Date date);

    Size intrinsicContentSize() const override { return {320, 216}; }

  private:
    Date clamped(Date date) const;

    Mode mode_ = Mode::dateAndTime;
    Style style_ = Style::automatic;
    Date date_;
    std::optional<Date> minimumDate_;
    std::optional<Date> maximumDate_;
    int minuteInterval_ = 1;
};

} // namespace zorvane
