#pragma once

#include "platform/ui/Button.h"

#include <memory>

namespace zorvane {

class GradientLayer;

// A button painted with the palette's red gradient, which follows every size change of the button.
class ActualGradientButton : public Button {
    ZORVANE_OBJECT(ActualGradientButton)
  public:
    using Button::Button;

    void layoutSubviews() override;

  private:
    // Made on first use (in practice the first layout) beneath the title and image, and kept.
    GradientLayer& gradientLayer();

    std::shared_ptr<GradientLayer> gradientLayer_;
};

} // namespace zorvane
