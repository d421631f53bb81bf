/*
 * A one-line text field. Its properties are registered by name, and the user hooks pass each edit
 * to the delegate before changing text_ and sending control events. Side-view visibility depends
 * on first-responder state, so the side-view setters and both focus changes call updateSideViews.
 * The intrinsic size measures the text or placeholder plus any attached side views.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/MainThread.h"
#include "platform/ui/TextMeasurer.h"

#include <algorithm>
#include <limits>

namespace zorvane {

TextField::TextField() {
    registerProperty<std::string>("text", [this] { return text(); }, [this](std::string v) { setText(std::move(v)); });
    registerProperty<std::optional<std::string>>("placeholder", [this] { return placeholder(); },
                                                 [this](std::optional<std::string> v) { setPlaceholder(std::move(v)); });
    registerProperty<Font>("font", [this] { return font(); }, [this](Font v) { setFont(std::move(v)); });
    registerProperty<Color>("textColor", [this] { return textColor(); }, [this](Color v) { setTextColor(v); });
    registerProperty<TextAlignment>("textAlignment", [this] { return textAlignment(); },
                                    [this](TextAlignment v) { setTextAlignment(v); });
    registerProperty<BorderStyle>("borderStyle", [this] { return borderStyle(); },
                                  [this](BorderStyle v) { setBorderStyle(v); });
    registerProperty<KeyboardType>("keyboardType", [this] { return keyboardType(); },
                                   [this](KeyboardType v) { setKeyboardType(v); });
    registerProperty<bool>("isSecureTextEntry", [this] { return isSecureTextEntry(); },
                           [this](bool v) { setSecureTextEntry(v); });
}

void TextField::setText(std::string text) {
    assertMainThread();
    text_ = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    // A plain placeholder drops any attributed one, so the two never disagree.
    attributedPlaceholder_.reset();
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> placeholder) {
    // Keeps the plain placeholder equal to the attributed one's characters; nullopt clears both.
    placeholder_ = placeholder ? std::optional<std::string>(placeholder->string()) : std::nullopt;
    attributedPlaceholder_ = std::move(placeholder);
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view is detached first; passing the same view again leaves it attached and lets
    // updateSideViews decide.
    if (leftView_ && leftView_ != view) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    updateSideViews();
}

void TextField::setLeftViewMode(ViewMode mode) {
    leftViewMode_ = mode;
    updateSideViews();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_ && rightView_ != view) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    updateSideViews();
}

void TextField::setRightViewMode(ViewMode mode) {
    rightViewMode_ = mode;
    updateSideViews();
}

void TextField::updateSideViews() {
    // whileEditing shows only while first responder, unlessEditing only while not, never not at
    // all.
    auto shows = [&](ViewMode mode) {
        return mode == ViewMode::always || (mode == ViewMode::whileEditing && isFirstResponder()) ||
               (mode == ViewMode::unlessEditing && !isFirstResponder());
    };
    for (auto [view, mode] : {std::pair{leftView_, leftViewMode_}, std::pair{rightView_, rightViewMode_}}) {
        if (!view) continue;
        // Adds only a view not already ours and removes only one that is, so repeated calls change
        // nothing.
        if (shows(mode) && view->superview().get() != this)
            addSubview(view);
        else if (!shows(mode) && view->superview().get() == this)
            view->removeFromSuperview();
    }
}

bool TextField::canPerformAction(std::string_view action, UIObject*) {
    // Paste only while editing; copy and cut need non-empty, non-secure text; of the others, only
    // select and selectAll are offered.
    if (action == "paste:") return isFirstResponder();
    if (action == "copy:" || action == "cut:") return !secure_ && !text_.empty();
    return action == "select:" || action == "selectAll:";
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    // Steps back over UTF-8 continuation bytes to the lead byte so the whole last code point goes:
    // "é" is C3 A9, i moves from 1 to 0, range {0, 2}.
    std::size_t i = text_.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80)
        --i;
    TextRange range{i, text_.size() - i};
    // The deletion is offered to the delegate as an empty replacement of that range; a refusal
    // leaves the text untouched.
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, {})) return;
    text_.erase(i);
    sendActions(editingChanged);
}

bool TextField::becomeFirstResponder() {
    // Already editing: succeeds again without asking the delegate or resending events.
    if (isFirstResponder()) return true;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // A refusal from the base sends no events, though the delegate was already asked.
    if (!Control::becomeFirstResponder()) return false;
    updateSideViews();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActions(editingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    // Not editing: a no-op that reports success; otherwise this returns true whatever the base
    // call did.
    if (!isFirstResponder()) return true;
    Control::resignFirstResponder();
    updateSideViews();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActions(editingDidEnd);
    return true;
}

bool TextField::userBeginsEditing() { return becomeFirstResponder(); }

bool TextField::insert(std::string_view text) {
    // Text is always appended, so the range is empty at the current length.
    TextRange range{text_.size(), 0};
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, text)) return false;
    text_ += text;
    sendActions(editingChanged);
    return true;
}

bool TextField::userTypes(std::string_view text) {
    // Editing begins first when needed; if that is refused, nothing is typed.
    if (!isFirstResponder() && !userBeginsEditing()) return false;
    return insert(text);
}

bool TextField::userPastes(std::string_view text) {
    if (!isFirstResponder() && !userBeginsEditing()) return false;
    // Checked after editing begins, so the base rule passes and only an override can refuse.
    if (!canPerformAction("paste:", nullptr)) return false;
    return insert(text);
}

bool TextField::userTapsReturn() {
    // With no delegate, return is always accepted.
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return false;
    sendActions(editingDidEndOnExit);
    return true;
}

Size TextField::intrinsicContentSize() const {
    // A single space stands in when text and placeholder are both empty, so the height is still
    // one line of the font.
    const std::string& shown = text_.empty() && placeholder_ ? *placeholder_ : text_;
    Size text = TextMeasurer::shared().size(shown.empty() ? std::string_view(" ") : std::string_view(shown), font_,
                                            {std::numeric_limits<double>::infinity(), 0}, 1);
    double sides = 0;
    // Only side views currently attached add their width.
    for (const auto& v : {leftView_, rightView_})
        if (v && v->superview().get() == this) sides += v->frame().width();
    // Height is never below 34.
    return {text.width + sides, std::max(text.height, 34.0)};
}

} // namespace zorvane
