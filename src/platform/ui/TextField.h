#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextAlignment.h"
#include "platform/ui/TextFieldDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// A one-line text input. Text set from code sends nothing; a person's edits (the `user...` hooks) ask the
// delegate, then send editingChanged. Beginning and ending editing send editingDidBegin / editingDidEnd.
class TextField : public Control {
    ZORVANE_OBJECT(TextField)
  public:
    enum class ViewMode { never, whileEditing, unlessEditing, always };
    enum class BorderStyle { none, line, bezel, roundedRect };
    enum class KeyboardType {
        default_, asciiCapable, numbersAndPunctuation, url, numberPad, phonePad, namePhonePad, emailAddress,
        decimalPad, twitter, webSearch, asciiCapableNumberPad,
    };

    TextField();
    explicit TextField(Rect frame) : TextField() { setFrame(frame); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    const std::optional<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    // Also sets `placeholder` to its characters.
    void setAttributedPlaceholder(std::optional<AttributedString> placeholder);
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(TextAlignment alignment) { textAlignment_ = alignment; }
    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style) { borderStyle_ = style; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }

    // Side views are subviews while their mode shows them.
    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    ViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(ViewMode mode);
    std::shared_ptr<View> rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    ViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(ViewMode mode);
    // Shown instead of the keyboard, and above it.
    std::shared_ptr<View> inputView() const { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    std::shared_ptr<View> inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // Whether an editing command ("paste:", "copy:", "cut:", "select:", "selectAll:") is offered; fields that
    // refuse pasting override it.
    virtual bool canPerformAction(std::string_view action, UIObject* sender);
    // Removes the character before the caret and sends editingChanged; formatting fields override it.
    virtual void deleteBackward();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    bool userBeginsEditing();
    // A person types `text` at the end. Returns whether the text changed.
    bool userTypes(std::string_view text);
    // A paste: offered only when `canPerformAction("paste:")` says so.
    bool userPastes(std::string_view text);
    // A person taps return: asks the delegate, and sends editingDidEndOnExit when it agrees.
    bool userTapsReturn();

    Size intrinsicContentSize() const override;

  private:
    bool insert(std::string_view text);
    void updateSideViews();

    std::string text_;
    std::optional<std::string> placeholder_;
    std::optional<AttributedString> attributedPlaceholder_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment textAlignment_ = TextAlignment::natural;
    BorderStyle borderStyle_ = BorderStyle::none;
    KeyboardType keyboardType_ = KeyboardType::default_;
    bool secure_ = false;
    std::shared_ptr<View> leftView_;
    ViewMode leftViewMode_ = ViewMode::never;
    std::shared_ptr<View> rightView_;
    ViewMode rightViewMode_ = ViewMode::never;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<View> inputAccessoryView_;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

} // namespace zorvane
