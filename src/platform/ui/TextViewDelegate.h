#pragma once

#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/TextRange.h"

#include <string_view>

namespace zorvane {

class TextView;

// What a text view tells about a person's editing. Text set from code is not reported.
class TextViewDelegate : public ScrollViewDelegate {
  public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    // Asked before typed text replaces `range`; false keeps the text as it is.
    virtual bool textViewShouldChangeText(TextView&, TextRange range, std::string_view replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
};

} // namespace zorvane
