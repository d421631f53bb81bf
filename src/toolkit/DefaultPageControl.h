#pragma once

#include "platform/ui/PageControl.h"

#include <string>

namespace zorvane {

// A page control that places its dots itself, by constraints: 7 × 7 points each, 16 points centre to centre,
// the row centred on the control; the current page's dot is drawn three times as large (a 3× transform,
// which leaves it clear of its neighbours). The dots are the control's direct subviews, in order.
class DefaultPageControl : public PageControl {
    ZORVANE_OBJECT(DefaultPageControl)
  public:
    static constexpr double currentDotScale = 3;
    static constexpr double dotDiameter = 7;
    static constexpr double dotDistance = 16;

    DefaultPageControl();
    explicit DefaultPageControl(Rect frame) : DefaultPageControl() { setFrame(frame); }

    // Every action the control sends is followed by a redraw of the dots.
    void sendAction(const std::string& action, UIObject* target) override;
    void updateConstraints() override;
    // The dots stay where their constraints put them.
    void layoutSubviews() override;

  protected:
    // Runs after every change of the base control, `currentPage` writes included (also of the same value).
    void updateDots() override;

  private:
    void rewriteConstraints();
};

} // namespace zorvane
