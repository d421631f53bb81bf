#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace zorvane {

// A speech bubble: a rectangle with rounded corners and a pointed tail at its upper-left or upper-right corner,
// filled with one colour and outlined with another. Interface files place it by class name and set it by key:
// "bubbleBackgroundColor", "backgroundColor" (the same colour), "borderWidth", "borderColor" and
// "arrowDirectionIB" ("left" or "right"). Its own layer stays clear, so only the outline shows.
class BubbleView : public View {
    ZORVANE_OBJECT(BubbleView)
  public:
    enum class ArrowDirection { left, right };

    BubbleView();
    explicit BubbleView(Rect frame);

    std::optional<Color> bubbleBackgroundColor() const { return bubbleBackgroundColor_; }
    void setBubbleBackgroundColor(std::optional<Color> color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color);
    ArrowDirection arrowDirection() const { return arrowDirection_; }
    void setArrowDirection(ArrowDirection direction);
    // "left" or "right"; any other text (other capitals included) leaves the direction as it is.
    std::string arrowDirectionIB() const;
    void setArrowDirectionIB(std::string_view text);

    // The view's background colour is the bubble's fill.
    std::optional<Color> backgroundColor() const override { return bubbleBackgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) override { setBubbleBackgroundColor(color); }

    // The outline for the view's current bounds, the tail on the side of `arrowDirection`.
    BezierPath outline() const;
    // Fills the outline in the bubble colour (or the context's current fill when none is set), then strokes it.
    // The outline comes from the bounds, whatever part of the view is being redrawn.
    void draw(Rect rect) override;

  private:
    void commonInit();
    void registerBubbleProperties();

    std::optional<Color> bubbleBackgroundColor_;
    double borderWidth_ = 0;
    Color borderColor_ = Color::clear();
    ArrowDirection arrowDirection_ = ArrowDirection::right;
};

} // namespace zorvane
