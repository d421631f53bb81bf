/*
 * Draws a speech bubble whose fill and outline come from four settable values. The constructors
 * register those values as key-settable properties and clear the view's own background. Each
 * setter stores its value and asks for a redraw. `draw` then rebuilds the outline from the current
 * bounds, fills it and strokes it. The outline is written once for a tail on the left and mirrored
 * for a tail on the right.
 */
#include "cells/BubbleView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"

#include <functional>

namespace zorvane {

BubbleView::BubbleView() {
    registerBubbleProperties();
    commonInit();
}

// Delegates to the default constructor, so the properties and the clear background are in place
// before the frame is set.
BubbleView::BubbleView(Rect frame) : BubbleView() { setFrame(frame); }

// The qualified `View::` call skips this class's override, which would set the bubble fill
// instead.
void BubbleView::commonInit() {
    // The real background, not the bubble's fill: the corners outside the outline stay transparent.
    View::setBackgroundColor(Color::clear());
}

void BubbleView::registerBubbleProperties() {
    registerProperty<std::optional<Color>>(
        "bubbleBackgroundColor", [this] { return bubbleBackgroundColor_; },
        [this](std::optional<Color> color) { setBubbleBackgroundColor(color); });
    // Both keys write the same field, so an interface file that sets both keeps whichever is
    // applied last.
    registerProperty<std::optional<Color>>(
        "backgroundColor", [this] { return bubbleBackgroundColor_; },
        [this](std::optional<Color> color) { setBubbleBackgroundColor(color); });
    registerProperty<double>("borderWidth", [this] { return borderWidth_; }, [this](double width) { setBorderWidth(width); });
    registerProperty<Color>("borderColor", [this] { return borderColor_; }, [this](Color color) { setBorderColor(color); });
    registerProperty<std::string>("arrowDirectionIB", [this] { return arrowDirectionIB(); },
                                  [this](std::string text) { setArrowDirectionIB(text); });
}

// A null colour makes `draw` skip `setFillColor`, so the context's current fill is used.
void BubbleView::setBubbleBackgroundColor(std::optional<Color> color) {
    bubbleBackgroundColor_ = color;
    setNeedsDisplay();
}

void BubbleView::setBorderWidth(double width) {
    borderWidth_ = width;
    setNeedsDisplay();
}

void BubbleView::setBorderColor(Color color) {
    borderColor_ = color;
    setNeedsDisplay();
}

void BubbleView::setArrowDirection(ArrowDirection direction) {
    arrowDirection_ = direction;
    setNeedsDisplay();
}

// Only two directions exist, so anything other than left reads back as "right".
std::string BubbleView::arrowDirectionIB() const { return arrowDirection_ == ArrowDirection::left ? "left" : "right"; }

void BubbleView::setArrowDirectionIB(std::string_view text) {
    if (text == "left") setArrowDirection(ArrowDirection::left);
    else if (text == "right") setArrowDirection(ArrowDirection::right);
}

BezierPath BubbleView::outline() const {
    const Rect box = bounds();
    const double b = borderWidth_;
    // The outline is inset by the border width on every side. With a width of 200 and a border of
    // 1, `left` is 1 and `right` is 199.
    const double left = b, top = b, right = box.width() - b, bottom = box.height() - b;
    // The tail on the right is the left outline mirrored across the view's width.
    const double width = box.width();
    const bool mirrored = arrowDirection_ == ArrowDirection::right;
    // Mirroring maps x to width − x. With a width of 200 and a border of 1, the start point at x =
    // 23 becomes 177.
    auto p = [&](double x, double y) { return Point{mirrored ? width - x : x, y}; };

    BezierPath path;
    path.setLineWidth(b);
    // Starts on the top edge 22 points in from the tail side, the same point where the tail's last
    // curve ends, so `close` joins nothing new.
    path.move(p(left + 22, top));
    path.line(p(right - 17, top));
    path.curve(p(right, top + 5), p(right - 2.5, top), p(right, top + 2.5));
    // The far side runs straight down to a rounded bottom corner of about 5 points.
    path.line(p(right, bottom - b - 5));
    path.curve(p(right - 5, bottom), p(right, bottom - b - 2.5), p(right - 2.5, bottom - b));
    path.line(p(left + 21, bottom));
    path.curve(p(left + 4, bottom - b - 5), p(left + 11.61, bottom), p(left + 4, bottom - b - 2.5));
    // The tail-side edge sits 4 points in from `left`, so only the tail reaches the outer edge.
    path.line(p(left + 4, top + 5));
    // Curves up into the tail's tip at the very corner (`left`, `top`).
    path.curve(p(left, top), p(left + 2.5, top + 2.5), p(left, top + 2.5));
    path.line(p(left - 0.05, top + 0.01));
    // The tail's upper edge rises about 4 points above `top` before it meets the top edge again.
    path.curve(p(left + 11.04, top - 4.04), p(left + 4.07, top - 0.43), p(left + 8.16, top + 1.06));
    path.curve(p(left + 22, top), p(left + 16, top), p(left + 19, top));
    path.close();
    return path;
}

void BubbleView::draw(Rect) {
    auto* context = GraphicsContext::current();
    // Without a current graphics context nothing is drawn.
    if (!context) return;
    const BezierPath path = outline();
    if (bubbleBackgroundColor_) context->setFillColor(*bubbleBackgroundColor_);
    context->setStrokeColor(borderColor_);
    // The fill comes first so the stroke lies over its edge.
    path.fill();
    path.stroke();
}

} // namespace zorvane
