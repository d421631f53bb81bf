#pragma once

#include "platform/ui/PageControl.h"

namespace zorvane {

// A page control that draws its dots as short rounded bars: 16 × 4 points for the current page, 8 × 4 for
// the others, 5 points apart, the row centred on the control. The dots are the control's direct subviews.
class DefaultPageControl1 : public PageControl {
    ZORVANE_OBJECT(DefaultPageControl1)
  public:
    static constexpr double currentBarWidth = 16;
    static constexpr double barWidth = 8;
    static constexpr double barHeight = 4;
    static constexpr double barSpacing = 5;
    static constexpr double barCornerRadius = 2;

    DefaultPageControl1() = default;
    explicit DefaultPageControl1(Rect frame) : DefaultPageControl1() { setFrame(frame); }

    // Sizes, places and rounds the bars for the current page; runs after every change of the base control,
    // `currentPage` writes included (also of the same value). Callable by the owner.
    void updateDots() override;
    // Places the bars again for the control's size (instead of the base's round dots).
    void layoutSubviews() override;

    Size intrinsicContentSize() const override;
};

} // namespace zorvane
