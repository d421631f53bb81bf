/*
 * Wraps the platform date picker as a text field's input view. showDatePicker records the format
 * flags and installs the picker and a Done/Cancel toolbar on the field. The toolbar's buttons
 * reach donedatePicker or cancelDatePicker through the action names registered in the constructor.
 */
#include "toolkit/DatePicker.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "toolkit/ColorPalette.h"

namespace zorvane::toolkit {

DatePicker::DatePicker() : DatePicker(Rect{}) {}

DatePicker::DatePicker(Rect frame) : View(frame) {
    datePicker_ = std::make_shared<zorvane::DatePicker>();
    // Full screen width and 216 points high, taken once at construction.
    datePicker_->setFrame({0, 0, Screen::main().bounds().width(), 216});
    registerAction("donedatePicker", [this](UIObject&) { donedatePicker(); });
    registerAction("cancelDatePicker", [this](UIObject&) { cancelDatePicker(); });
}

void DatePicker::showDatePicker(const std::shared_ptr<TextField>& field, bool isFromSalary, bool isFromExpense) {
    datePicker_->setDatePickerMode(zorvane::DatePicker::Mode::date);
    datePicker_->setBackgroundColor(Color::white());
    isFromSalary_ = isFromSalary;
    isFromExpense_ = isFromExpense;
    if (Device::current().isSystemVersionAtLeast(13, 4))
        datePicker_->setPreferredDatePickerStyle(zorvane::DatePicker::Style::wheels);

    auto toolbar = std::make_shared<Toolbar>();
    toolbar->sizeToFit();
    toolbar->setTintColor(ColorPalette::primary());
    const std::weak_ptr<UIObject> self = weak_from_this();
    toolbar->setItems({std::make_shared<BarButtonItem>("Done", BarButtonItem::Style::plain, self, "donedatePicker"),
                       BarButtonItem::flexibleSpace(),
                       std::make_shared<BarButtonItem>("Cancel", BarButtonItem::Style::plain, self, "cancelDatePicker")},
                      false);

    // With no field the flags and picker settings still change, but the new toolbar is dropped and
    // the earlier field stays the one Done writes to.
    if (!field) return;
    field_ = field;
    field->setInputAccessoryView(toolbar);
    field->setInputView(datePicker_);
}

std::string DatePicker::displayFormat() const {
    if (isFromSalary_) return dateFormateSalary;
    if (isFromExpense_) return dateFormateExpense;
    return dateFormate;
}

void DatePicker::donedatePicker() {
    const Date picked = datePicker_->date();
    const std::string text = DateFormatter(displayFormat()).string(picked);
    // The field is held weakly; if it has gone, the delegate is still told.
    auto field = field_.lock();
    if (field) field->setText(text);
    if (auto d = delegate()) d->getDate(*this, text, picked);
    // The field resigns only after its text is set and the delegate is told.
    if (field) field->resignFirstResponder();
}

void DatePicker::cancelDatePicker() {
    if (auto d = delegate()) d->cancel(*this);
}

} // namespace zorvane::toolkit
