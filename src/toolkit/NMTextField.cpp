/*
 * Hides Paste by refusing the "paste:" action and passing every other action to the base field.
 */
#include "toolkit/NMTextField.h"

namespace zorvane {

bool NMTextField::canPerformAction(std::string_view action, UIObject* sender) {
    if (action == "paste:") return false;
    return TextField::canPerformAction(action, sender);
}

} // namespace zorvane
