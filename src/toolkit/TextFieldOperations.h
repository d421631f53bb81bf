#pragma once

#include "platform/ui/Color.h"

namespace zorvane {

class TextField;

// Moves the text `amount` points in from the left edge: a blank spacer as tall as the field is now (it keeps
// that height), shown always, also while editing.
void setLeftPaddingPoints(TextField& field, double amount);
// The same on the right side.
void setRightPaddingPoints(TextField& field, double amount);
// Draws the placeholder in `color`, fully opaque whatever its alpha, in the field's font. A field without a
// placeholder text is left as it is: there is nothing to colour.
void placeholderColor(TextField& field, Color color);

} // namespace zorvane
