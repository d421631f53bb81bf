/*
 * Implements the text view: the constructor registers its settable properties by name, and each
 * setter asserts the main thread and stores the value. Setters that can change the natural size
 * (text, font, line count) go through textDidChange, which both redraws and invalidates the
 * intrinsic size; color, alignment and line break mode only redraw. All sizing funnels into
 * measure, which asks the shared text measurer with unbounded height, and drawing goes through the
 * virtual drawText so subclasses can inset it.
 */
#include "platform/ui/Label.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/TextMeasurer.h"

#include <limits>

namespace zorvane {

Label::Label() {
    registerProperty<std::optional<std::string>>("text", [this] { return text(); },
                                                 [this](std::optional<std::string> v) { setText(std::move(v)); });
    registerProperty<Font>("font", [this] { return font(); }, [this](Font v) { setFont(std::move(v)); });
    registerProperty<Color>("textColor", [this] { return textColor(); }, [this](Color v) { setTextColor(v); });
    registerProperty<TextAlignment>("textAlignment", [this] { return textAlignment(); },
                                    [this](TextAlignment v) { setTextAlignment(v); });
    registerProperty<int>("numberOfLines", [this] { return numberOfLines(); }, [this](int v) { setNumberOfLines(v); });
    registerProperty<LineBreakMode>("lineBreakMode", [this] { return lineBreakMode(); },
                                    [this](LineBreakMode v) { setLineBreakMode(v); });
    registerProperty<double>("preferredMaxLayoutWidth", [this] { return preferredMaxLayoutWidth(); },
                             [this](double v) { setPreferredMaxLayoutWidth(v); });
    registerProperty<bool>("adjustsFontSizeToFitWidth", [this] { return adjustsFontSizeToFitWidth(); },
                           [this](bool v) { setAdjustsFontSizeToFitWidth(v); });
    // Labels start without user interaction; since this runs after registration, a later keyed or
    // direct set can turn it back on.
    setUserInteractionEnabled(false);
}

void Label::textDidChange() {
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void Label::setText(std::optional<std::string> text) {
    assertMainThread();
    text_ = std::move(text);
    // Plain text clears the attributed text, so attributedText never reports a styled string that
    // no longer matches text.
    attributedText_.reset();
    textDidChange();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    assertMainThread();
    // A null attributed string clears both values; otherwise text mirrors its characters.
    text_ = text ? std::optional<std::string>(text->string()) : std::nullopt;
    attributedText_ = std::move(text);
    textDidChange();
}

void Label::setFont(Font font) {
    assertMainThread();
    font_ = std::move(font);
    textDidChange();
}

void Label::setTextColor(Color color) {
    assertMainThread();
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    assertMainThread();
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    assertMainThread();
    numberOfLines_ = lines;
    textDidChange();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    assertMainThread();
    lineBreakMode_ = mode;
    // The break mode is only a drawing matter here, so the intrinsic size is left as it was.
    setNeedsDisplay();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    assertMainThread();
    preferredMaxLayoutWidth_ = width;
    // Only the natural size depends on this width, so nothing is redrawn.
    invalidateIntrinsicContentSize();
}

Size Label::measure(double maxWidth) const {
    // No text and empty text both measure 0 by 0 without calling the measurer.
    if (!text_ || text_->empty()) return {0, 0};
    return TextMeasurer::shared().size(*text_, font_, {maxWidth, std::numeric_limits<double>::infinity()},
                                       numberOfLines_);
}

Size Label::intrinsicContentSize() const {
    double maxWidth = std::numeric_limits<double>::infinity();
    // Single-line labels measure at unbounded width and never wrap. Otherwise the preferred width
    // wins, then the current width. Example: 0 lines, preferred 0, bounds 200 wide wraps at 200;
    // with bounds 0 it stays unbounded.
    if (numberOfLines_ != 1) {
        if (preferredMaxLayoutWidth_ > 0)
            maxWidth = preferredMaxLayoutWidth_;
        else if (bounds().width() > 0)
            maxWidth = bounds().width();
    }
    return measure(maxWidth);
}

Size Label::sizeThatFits(Size size) const {
    // A width of 0 or less means no limit; the given height is ignored.
    return measure(size.width > 0 ? size.width : std::numeric_limits<double>::infinity());
}

void Label::draw(Rect rect) { drawText(rect); }

void Label::drawText(Rect rect) {
    auto* context = GraphicsContext::current();
    if (!context || !text_ || text_->empty()) return;
    context->drawText(*text_, rect, font_, textColor_);
}

} // namespace zorvane
