#pragma once

#include "platform/ui/TextField.h"

namespace zorvane {

// A text field for a money amount: as the user types it re-writes the text with the current locale's grouping
// ("1234" → "1,234"), accepts at most one decimal point and at most two digits after it, and offers the
// decimal keypad. The text written is the locale's (its grouping and decimal separators); only a point just
// typed is shown as typed. Only "," is taken as a grouping separator and only "." as the decimal point when
// the text is read back.
//
// Made with std::make_shared, as every view: the field is the target of its own editing-changed event.
class AmountField : public TextField {
    ZORVANE_OBJECT(AmountField)
  public:
    AmountField();
    explicit AmountField(Rect frame) : AmountField() { setFrame(frame); }

    // True while no decimal point has been accepted into the current text.
    bool isFirstDecimal() const { return isFirstDecimal_; }

    // Wires the editing-changed event to `editingChanged` and sets the decimal keypad; also on removal.
    void willMoveToSuperview(View* newSuperview) override;
    // Backspace removes the last character of the whole text, wherever the caret is, then re-formats.
    void deleteBackward() override;
    // Re-formats this field's text from `field`'s text (none: the empty text). Also the action
    // "editingChanged:".
    virtual void editingChanged(TextField* field);

  private:
    bool isFirstDecimal_ = true;
};

} // namespace zorvane
