#include "toolkit/AmountField.h"

#include "platform/foundation/NumberFormatter.h"

#include <algorithm>

namespace zorvane {

namespace {

// Drops the last code point, never half of one.
std::string withoutLastCharacter(std::string text) {
    if (text.empty()) return text;
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    text.erase(i);
    return text;
}

std::string withoutCommas(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

} // namespace

AmountField::AmountField() {
    registerAction("editingChanged:", [this](UIObject& sender) { editingChanged(dynamic_cast<TextField*>(&sender)); });
}

void AmountField::willMoveToSuperview(View*) {
    addTarget(weak_from_this(), "editingChanged:", Control::editingChanged);
    setKeyboardType(KeyboardType::decimalPad);
    editingChanged(nullptr);
}

void AmountField::deleteBackward() {
    setText(withoutLastCharacter(text()));
    editingChanged(this);
}

void AmountField::editingChanged(TextField* field) {
    const std::string typed = field ? field->text() : std::string();
    const auto points = std::count(typed.begin(), typed.end(), '.');

    if (points >= 2) { // a second point: take back the last key
        setText(withoutLastCharacter(text()));
        return;
    }
    if (points == 1 && isFirstDecimal_) { // the first point stays visible as typed
        setText(typed);
        isFirstDecimal_ = false;
        return;
    }
    if (points == 0) isFirstDecimal_ = true;

    const std::string plain = withoutCommas(typed);
    if (plain.empty()) return;
    const auto decimal = NumberFormatter::parseDecimal(plain);
    if (!decimal) return; // letters or a lone point: left as they are
    if (decimal->significantFractionalDecimalDigits() > 2) { // a third fraction digit: take it back
        setText(withoutLastCharacter(text()));
        return;
    }
    // The formatter's text for the value, with the locale's separators. The fraction digits typed so far are
    // kept, zeros included, so that "12.0" followed by 5 reads 12.05 and never turns the amount into 125; the
    // point that backspace leaves behind without a digit after it goes.
    NumberFormatter formatter(NumberFormatter::Style::decimal);
    formatter.setMinimumFractionDigits(decimal->significantFractionalDecimalDigits());
    setText(formatter.string(decimal->value));
}

} // namespace zorvane
