#pragma once

#include "platform/ui/TextField.h"

namespace zorvane {

// A text field that offers no Paste, for values the user must type themselves (a confirmation of an e-mail
// address, for instance). Every other editing command is the plain field's.
class NMTextField : public TextField {
    ZORVANE_OBJECT(NMTextField)
  public:
    NMTextField() = default;
    explicit NMTextField(Rect frame) : TextField(frame) {}

    bool canPerformAction(std::string_view action, UIObject* sender) override;
};

} // namespace zorvane
