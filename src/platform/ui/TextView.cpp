/*
 * Implements the editable multi-line text view on top of ScrollView. The text is a UTF-8 string,
 * with an optional attributed copy and a selection counted in bytes. A person's edits
 * (`userTypes`, `userDeletesBackward`) go through `replace`, which lets the delegate refuse before
 * the change and tells it afterwards. `setText` changes the text silently and moves the caret to
 * the end. Becoming and resigning first responder bracket editing with the delegate's begin and
 * end calls. Height is measured with the shared TextMeasurer, so the intrinsic size follows
 * whichever measurer is installed.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/MainThread.h"
#include "platform/ui/TextMeasurer.h"

#include <algorithm>
#include <limits>

namespace zorvane {
namespace {

// The start of the UTF-8 character that ends at `end`.
std::size_t previousCharacter(const std::string& text, std::size_t end) {
    // At offset 0 there is no previous character, so the start is returned.
    if (end == 0) return 0;
    std::size_t i = end - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte. E.g. in "aé" (61 C3
    // A9) with end 3, i goes from 2 (A9) to 1 (C3), so a two-byte character is taken whole.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

} // namespace

TextView::TextView() {
    registerProperty<std::string>("text", [this] { return text(); }, [this](std::string v) { setText(std::move(v)); });
    registerProperty<Font>("font", [this] { return font(); }, [this](Font v) { setFont(std::move(v)); });
    registerProperty<Color>("textColor", [this] { return textColor(); }, [this](Color v) { setTextColor(v); });
    registerProperty<TextAlignment>("textAlignment", [this] { return textAlignment(); },
                                    [this](TextAlignment v) { setTextAlignment(v); });
    registerProperty<bool>("isEditable", [this] { return isEditable(); }, [this](bool v) { setEditable(v); });
    registerProperty<bool>("isSelectable", [this] { return isSelectable(); }, [this](bool v) { setSelectable(v); });
    registerProperty<EdgeInsets>("textContainerInset", [this] { return textContainerInset(); },
                                 [this](EdgeInsets v) { setTextContainerInset(v); });
    // Text views clip to their bounds by default; the base view would only clip if asked.
    setClipsToBounds(true);
}

void TextView::setText(std::string text) {
    assertMainThread();
    text_ = std::move(text);
    // The attributed copy is dropped so it cannot disagree with the new plain string.
    attributedText_.reset();
    // Text set from code leaves the caret after the last byte with nothing selected.
    selectedRange_ = {text_.size(), 0};
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void TextView::setAttributedText(std::optional<AttributedString> text) {
    setText(text ? text->string() : std::string());
    // `setText` clears `attributedText_`, so the attributed value must be stored after that call;
    // in the other order it would be lost.
    attributedText_ = std::move(text);
}

void TextView::setFont(Font font) {
    assertMainThread();
    font_ = std::move(font);
    invalidateIntrinsicContentSize();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    // A view that stops being editable stays first responder while it is still selectable.
    if (!editable && isFirstResponder() && !selectable_) resignFirstResponder();
}

void TextView::setTextContainerInset(EdgeInsets insets) {
    textContainerInset_ = insets;
    invalidateIntrinsicContentSize();
}

void TextView::setSelectedRange(TextRange range) {
    // Clamps to the text: the location first, then the length to what remains. E.g. with 5 bytes,
    // {3, 10} becomes {3, 2}. Offsets are not moved to character boundaries.
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    selectedRange_ = range;
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    textDelegate_ = delegate;
    // The same object also serves as scroll delegate, since TextViewDelegate derives from
    // ScrollViewDelegate.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    auto delegate = textViewDelegate();
    // The delegate can refuse only when the view is editable; a view that is only selectable
    // becomes first responder without asking.
    if (editable_ && delegate && !delegate->textViewShouldBeginEditing(*this)) return false;
    if (!ScrollView::becomeFirstResponder()) return false;
    // didBeginEditing follows only after the base class has accepted, so a refused attempt sends
    // nothing.
    if (editable_)
        if (auto d = textViewDelegate()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    // The base result is ignored: resigning always succeeds here, and didEndEditing fires before
    // this returns.
    ScrollView::resignFirstResponder();
    if (editable_)
        if (auto d = textViewDelegate()) d->textViewDidEndEditing(*this);
    return true;
}

bool TextView::userBeginsEditing() { return editable_ && becomeFirstResponder(); }

bool TextView::replace(TextRange range, std::string_view replacement) {
    // A refusal leaves the text, the attributed copy and the selection untouched.
    if (auto d = textViewDelegate(); d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
    text_.replace(range.location, range.length, replacement);
    attributedText_.reset();
    // The caret lands right after the inserted bytes. E.g. replacing {2, 3} with "xy" leaves the
    // caret at {4, 0}.
    selectedRange_ = {range.location + replacement.size(), 0};
    invalidateIntrinsicContentSize();
    if (auto d = textViewDelegate()) d->textViewDidChange(*this);
    return true;
}

bool TextView::userTypes(std::string_view text) {
    // When the view is not first responder, typing first tries to begin editing. If that fails,
    // nothing changes and false comes back.
    if (!editable_ || (!isFirstResponder() && !userBeginsEditing())) return false;
    return replace(selectedRange_, text);
}

bool TextView::userDeletesBackward() {
    if (!editable_ || (!isFirstResponder() && !userBeginsEditing())) return false;
    TextRange range = selectedRange_;
    // A bare caret widens to the whole UTF-8 character before it; a selection is deleted as it
    // stands.
    if (range.length == 0) {
        // A caret at the very start has nothing behind it to delete.
        if (range.location == 0) return false;
        std::size_t start = previousCharacter(text_, range.location);
        range = {start, range.location - start};
    }
    return replace(range, {});
}

Size TextView::sizeThatFits(Size size) const {
    // The width comes from the proposal, or from the current bounds when none is given. The text
    // gets that width less the horizontal insets and 10 points, but at least 1. E.g. 100 with no
    // horizontal inset leaves 90 for the text.
    double width = size.width > 0 ? size.width : bounds().width();
    double textWidth = std::max(1.0, width - textContainerInset_.horizontal() - 10); // 5 points of padding a side
    // Empty text is measured as one space, so an empty view still reports one line's height. There
    // is no line limit and the height is unbounded.
    Size text = TextMeasurer::shared().size(text_.empty() ? std::string_view(" ") : std::string_view(text_), font_,
                                            {textWidth, std::numeric_limits<double>::infinity()}, 0);
    return {width, text.height + textContainerInset_.vertical()};
}

Size TextView::intrinsicContentSize() const {
    // With scrolling on, or before the view has a width, there is no intrinsic size. Otherwise
    // only the height is intrinsic.
    if (isScrollEnabled() || bounds().width() <= 0) return {noIntrinsicMetric, noIntrinsicMetric};
    return {noIntrinsicMetric, sizeThatFits(bounds().size).height};
}

} // namespace zorvane
