#pragma once

#include "platform/ui/Control.h"

#include <map>
#include <memory>
#include <optional>

namespace zorvane {

class Image;

// A value between a minimum and a maximum. Setting the value from code sends nothing; a person sliding
// (`userSlides`) sends valueChanged.
class Slider : public Control {
    ZORVANE_OBJECT(Slider)
  public:
    Slider();
    explicit Slider(Rect frame) : Slider() { setFrame(frame); }

    float value() const { return value_; }
    // Clamped to the range.
    void setValue(float value, bool animated = false);
    float minimumValue() const { return minimum_; }
    void setMinimumValue(float minimum);
    float maximumValue() const { return maximum_; }
    void setMaximumValue(float maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    std::shared_ptr<const Image> thumbImage(unsigned state) const;
    void setThumbImage(std::shared_ptr<const Image> image, unsigned state);
    std::optional<Color> minimumTrackTintColor() const { return minimumTrackTint_; }
    void setMinimumTrackTintColor(std::optional<Color> color) { minimumTrackTint_ = color; }
    std::optional<Color> maximumTrackTintColor() const { return maximumTrackTint_; }
    void setMaximumTrackTintColor(std::optional<Color> color) { maximumTrackTint_ = color; }
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> color) { thumbTint_ = color; }

    // A person drags the thumb to `value`: the value is set and valueChanged sent.
    void userSlides(float value);

    Size intrinsicContentSize() const override { return {noIntrinsicMetric, 31}; }

  private:
    float value_ = 0;
    float minimum_ = 0;
    float maximum_ = 1;
    bool continuous_ = true;
    std::map<unsigned, std::shared_ptr<const Image>> thumbImages_;
    std::optional<Color> minimumTrackTint_;
    std::optional<Color> maximumTrackTint_;
    std::optional<Color> thumbTint_;
};

} // namespace zorvane
