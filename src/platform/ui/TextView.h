#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextAlignment.h"
#include "platform/ui/TextViewDelegate.h"

#include <memory>
#include <string>

namespace zorvane {

// Editable multi-line text. Programmatic changes (`setText`) tell the delegate nothing; what a person does
// (the `user...` test hooks, becoming and resigning first responder) is reported in the platform's order:
// didBeginEditing, then shouldChangeText and didChange per edit, then didEndEditing — synchronously, so a
// delegate sees its end-of-editing call before `resignFirstResponder` returns.
class TextView : public ScrollView {
    ZORVANE_OBJECT(TextView)
  public:
    TextView();
    explicit TextView(Rect frame) : TextView() { setFrame(frame); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<AttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(std::optional<AttributedString> text);
    const Font& font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(TextAlignment alignment) { textAlignment_ = alignment; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    EdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(EdgeInsets insets);
    TextRange selectedRange() const { return selectedRange_; }
    void setSelectedRange(TextRange range);

    std::shared_ptr<TextViewDelegate> textViewDelegate() const { return textDelegate_.lock(); }
    // Also the scroll delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    bool canBecomeFirstResponder() const override { return editable_ || selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // A person taps into the text: it becomes first responder and the delegate hears didBeginEditing.
    bool userBeginsEditing();
    // A person types `text` at the selection (beginning editing first if needed). Returns whether the text
    // changed.
    bool userTypes(std::string_view text);
    // A person deletes the character before the caret, or the selection.
    bool userDeletesBackward();

    // With scrolling off, the text's own height at the view's width.
    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;

  private:
    bool replace(TextRange range, std::string_view replacement);

    std::string text_;
    std::optional<AttributedString> attributedText_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment textAlignment_ = TextAlignment::natural;
    bool editable_ = true;
    bool selectable_ = true;
    EdgeInsets textContainerInset_{8, 0, 8, 0};
    TextRange selectedRange_;
    std::weak_ptr<TextViewDelegate> textDelegate_;
};

} // namespace zorvane
