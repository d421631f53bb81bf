/*
 * Keeps a red gradient layer behind the button's content, made on first use and re-fitted to the
 * bounds on every layout pass, so the gradient always covers the whole button after any size
 * change.
 */
#include "toolkit/ActualGradientButton.h"

#include "platform/ui/GradientLayer.h"
#include "toolkit/ColorPalette.h"

namespace zorvane {

void ActualGradientButton::layoutSubviews() {
    Button::layoutSubviews();
    // The first layout pass also creates the layer, since this is the first call to the getter.
    gradientLayer().setFrame(bounds());
}

GradientLayer& ActualGradientButton::gradientLayer() {
    if (!gradientLayer_) {
        gradientLayer_ = std::make_shared<GradientLayer>();
        gradientLayer_->setFrame(bounds());
        // Three stops for the three palette colours, at the start, middle and end of the axis.
        gradientLayer_->setLocations({0.0, 0.5, 1.0});
        gradientLayer_->setColors(
            {ColorPalette::redGradient1(), ColorPalette::redGradient2(), ColorPalette::redGradient3()});
        gradientLayer_->setStartPoint({0, 0.75});
        gradientLayer_->setEndPoint({1, 1});
        // Index 0 puts the gradient under the title and image layers already on the button layer.
        layer().insertSublayer(gradientLayer_, 0);
    }
    return *gradientLayer_;
}

} // namespace zorvane
