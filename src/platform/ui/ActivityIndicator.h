/*
 * A spinner view whose style, color and hide-when-stopped setting the `.cpp` keeps in step with
 * `hidden` as it starts and stops.
 */
#pragma once

#include "platform/ui/View.h"

namespace zorvane {

// A spinner. Stopped and hidden until started (while `hidesWhenStopped`).
class ActivityIndicator : public View {
    ZORVANE_OBJECT(ActivityIndicator)
  public:
    // Large and whiteLarge give the 37-point size; white and whiteLarge start with a white color.
    enum class Style { medium, large, white, whiteLarge, gray };

    explicit ActivityIndicator(Style style = Style::medium);

    Style style() const { return style_; }
    // Changes only the style: the color chosen at construction stays, while the intrinsic size
    // follows the new style.
    void setStyle(Style style) { style_ = style; }
    Color color() const { return color_; }
    void setColor(Color color) { color_ = color; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size intrinsicContentSize() const override;

  private:
    Style style_;
    Color color_;
    // Together with `animating_` false, this is why a new indicator starts hidden.
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

} // namespace zorvane
