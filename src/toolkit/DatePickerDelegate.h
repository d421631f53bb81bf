#pragma once

#include "platform/foundation/Date.h"

#include <string>

namespace zorvane::toolkit {

class DatePicker;

// Hears a date-entry field's toolbar. Held weakly by the picker.
class DatePickerDelegate {
  public:
    virtual ~DatePickerDelegate() = default;
    // "Done": the picked date and the text written into the field for it.
    virtual void getDate(DatePicker& picker, const std::string& text, Date selectedDate) = 0;
    // "Cancel": dismissing the picker is the delegate's business.
    virtual void cancel(DatePicker& picker) = 0;
};

} // namespace zorvane::toolkit
