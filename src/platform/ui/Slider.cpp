/*
 * Implements a slider whose value is kept inside its minimum-to-maximum range. Each range setter
 * repairs the other bound if needed and then passes the current value back through setValue, so
 * the value is clamped again after every range change. setValue also marks the view for redisplay.
 * userSlides is the user path: it adds an enabled check and sends valueChanged. Thumb images are
 * stored per control state, with the normal state's image as the fallback.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/MainThread.h"

#include <algorithm>

namespace zorvane {

Slider::Slider() {
    registerProperty<float>("value", [this] { return value(); }, [this](float v) { setValue(v); });
    registerProperty<float>("minimumValue", [this] { return minimumValue(); }, [this](float v) { setMinimumValue(v); });
    registerProperty<float>("maximumValue", [this] { return maximumValue(); }, [this](float v) { setMaximumValue(v); });
    registerProperty<bool>("isContinuous", [this] { return isContinuous(); }, [this](bool v) { setContinuous(v); });
    registerProperty<std::optional<Color>>("minimumTrackTintColor", [this] { return minimumTrackTintColor(); },
                                           [this](std::optional<Color> v) { setMinimumTrackTintColor(v); });
    registerProperty<std::optional<Color>>("maximumTrackTintColor", [this] { return maximumTrackTintColor(); },
                                           [this](std::optional<Color> v) { setMaximumTrackTintColor(v); });
    registerProperty<std::optional<Color>>("thumbTintColor", [this] { return thumbTintColor(); },
                                           [this](std::optional<Color> v) { setThumbTintColor(v); });
}

void Slider::setValue(float value, bool animated) {
    assertMainThread();
    (void)animated; // the end value is what counts headless
    // Using max(minimum_, maximum_) as the upper bound keeps std::clamp from ever getting hi below
    // lo; for example, 5 in the range 0…1 becomes 1.
    value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    setNeedsDisplay();
}

void Slider::setMinimumValue(float minimum) {
    minimum_ = minimum;
    // Pulling the maximum up keeps minimum ≤ maximum. Setting the minimum to 3 while the maximum
    // is 1 leaves the range at 3…3 and the value at 3.
    if (maximum_ < minimum_) maximum_ = minimum_;
    setValue(value_);
}

void Slider::setMaximumValue(float maximum) {
    maximum_ = maximum;
    if (minimum_ > maximum_) minimum_ = maximum_;
    setValue(value_);
}

std::shared_ptr<const Image> Slider::thumbImage(unsigned state) const {
    // A state whose entry holds null counts as unset, so the lookup falls through to the normal
    // state's image.
    if (auto it = thumbImages_.find(state); it != thumbImages_.end() && it->second) return it->second;
    if (auto it = thumbImages_.find(normal); it != thumbImages_.end()) return it->second;
    return nullptr;
}

void Slider::setThumbImage(std::shared_ptr<const Image> image, unsigned state) {
    thumbImages_[state] = std::move(image);
    setNeedsDisplay();
}

void Slider::userSlides(float value) {
    // A disabled slider ignores the gesture completely: the value does not change and no action is
    // sent.
    if (!isEnabled()) return;
    setValue(value);
    sendActions(valueChanged);
}

} // namespace zorvane
