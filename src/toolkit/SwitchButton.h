#pragma once

#include "platform/ui/Button.h"

#include <memory>

namespace zorvane {

class Image;

// A two-state button showing "img_yes" (on) or "img_no" (off) from the host's bundle. Every touch that ends,
// on the button or off it, plays one heavy haptic tap and flips the state; the images cross-fade over 0.1 s.
// It sends no action of its own for the change: the ordinary touch actions go out first, so their handlers
// read the state from before the touch. Made in code only.
class SwitchButton : public Button {
    ZORVANE_OBJECT(SwitchButton)
  public:
    static constexpr double crossFadeDuration = 0.1;

    SwitchButton() : SwitchButton(Rect{}) {}
    explicit SwitchButton(Rect frame);

    bool status() const { return status_; }
    // Stores the state and runs `update()`, also when the state does not change.
    void setStatus(bool status);
    void toggle();

    // Stored only; shown from the next `update()` on. Null shows no image in that state.
    std::shared_ptr<const Image> onImage() const { return onImage_; }
    void setOnImage(std::shared_ptr<const Image> image) { onImage_ = std::move(image); }
    std::shared_ptr<const Image> offImage() const { return offImage_; }
    void setOffImage(std::shared_ptr<const Image> image) { offImage_ = std::move(image); }

    // Cross-fades to the image of the current state.
    void update();
    void sendHapticFeedback();

    using Button::touchesEnded;
    void touchesEnded(bool inside) override;

  private:
    bool status_ = false;
    std::shared_ptr<const Image> onImage_;
    std::shared_ptr<const Image> offImage_;
};

} // namespace zorvane
