/*
 * Gives text fields padding through blank side views and recolours placeholders by replacing them
 * with attributed text in the field's font.
 */
#include "toolkit/TextFieldOperations.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextField.h"

#include <memory>

namespace zorvane {

namespace {

std::shared_ptr<View> spacer(const TextField& field, double amount) {
    return std::make_shared<View>(Rect{0, 0, amount, field.frame().height()});
}

} // namespace

void setLeftPaddingPoints(TextField& field, double amount) {
    field.setLeftView(spacer(field, amount));
    field.setLeftViewMode(TextField::ViewMode::always);
}

void setRightPaddingPoints(TextField& field, double amount) {
    field.setRightView(spacer(field, amount));
    field.setRightViewMode(TextField::ViewMode::always);
}

void placeholderColor(TextField& field, Color color) {
    // An absent placeholder is left alone; an empty one still gets an attributed version.
    if (!field.placeholder()) return;
    field.setAttributedPlaceholder(
        AttributedString(*field.placeholder(), {.font = field.font(), .foregroundColor = color.withAlpha(1.0)}));
}

} // namespace zorvane
