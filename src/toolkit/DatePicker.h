#pragma once

#include "platform/ui/DatePicker.h"
#include "platform/ui/View.h"
#include "toolkit/DatePickerDelegate.h"

#include <memory>
#include <string>

namespace zorvane {

class TextField;
class Toolbar;

// The toolkit's controls that share a name with a platform control live here, so that `zorvane::DatePicker`
// stays the platform's wheel.
namespace toolkit {

// Turns a text field into a date-entry field: the field's keyboard becomes one wheel-style date picker, with a
// toolbar of "Done" (left) and "Cancel" (right) above it. The picker is made once and shared by every field
// it is given to, so the date picked last stays selected. The view itself draws nothing. Made in code only,
// with std::make_shared (the toolbar's buttons target it).
//
// "Done" writes the picked date into the latest field in the format its flags ask for ("MM/dd/yyyy" for a
// salary, "E, d MMM yyyy" for an expense, else "dd/MM/yyyy"), tells the delegate and ends the field's
// editing. "Cancel" only tells the delegate.
class DatePicker : public View {
    ZORVANE_OBJECT(DatePicker)
  public:
    DatePicker();
    explicit DatePicker(Rect frame);

    std::shared_ptr<DatePickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DatePickerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Installs the picker (date mode, white, wheels from system 13.4) and a new toolbar on the field. It does
    // not start editing or change the field's text: both appear when the field next begins editing.
    void showDatePicker(const std::shared_ptr<TextField>& field, bool isFromSalary, bool isFromExpense);
    // The actions of the toolbar's buttons (also by the names "donedatePicker" and "cancelDatePicker").
    void donedatePicker();
    void cancelDatePicker();

    const std::shared_ptr<zorvane::DatePicker>& datePicker() const { return datePicker_; }
    bool isFromSalary() const { return isFromSalary_; }
    bool isFromExpense() const { return isFromExpense_; }
    // The pattern "Done" writes for the current flags; a salary wins over an expense when both are set.
    std::string displayFormat() const;
    // The machine form of a picked date, for owners that store it.
    static constexpr const char* selectedDateFormat = "yyyy-MM-dd HH:mm:ss";

  private:
    std::shared_ptr<zorvane::DatePicker> datePicker_;
    static constexpr const char* dateFormate = "dd/MM/yyyy";
    static constexpr const char* dateFormateSalary = "MM/dd/yyyy";
    static constexpr const char* dateFormateExpense = "E, d MMM yyyy";

    std::weak_ptr<DatePickerDelegate> delegate_;
    std::weak_ptr<TextField> field_;
    bool isFromSalary_ = false;
    bool isFromExpense_ = false;
};

} // namespace toolkit
} // namespace zorvane
