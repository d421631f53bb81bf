#pragma once

#include "platform/ui/TextRange.h"

#include <string_view>

namespace zorvane {

class TextField;

class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    // Asked before typed or pasted text replaces `range`; false keeps the text as it is.
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange range, std::string_view replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
};

} // namespace zorvane
