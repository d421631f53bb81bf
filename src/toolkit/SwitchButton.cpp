#include "toolkit/SwitchButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/media/Image.h"
#include "platform/ui/ImpactFeedback.h"

namespace zorvane {

SwitchButton::SwitchButton(Rect frame)
    // Looked up once, in the host's bundle: the library ships neither image.
    : onImage_(Image::named("img_yes", Bundle::main())), offImage_(Image::named("img_no", Bundle::main())) {
    setFrame(frame);
    setStatus(false);
}

void SwitchButton::setStatus(bool status) {
    status_ = status;
    update();
}

void SwitchButton::toggle() { setStatus(!status_); }

void SwitchButton::update() {
    View::transition(*this, crossFadeDuration, AnimationOption::transitionCrossDissolve,
                     [this] { setImage(status_ ? onImage_ : offImage_, Control::normal); });
}

void SwitchButton::sendHapticFeedback() {
    ImpactFeedback generator(ImpactFeedback::Style::heavy);
    generator.prepare();
    generator.impactOccurred();
}

void SwitchButton::touchesEnded(bool inside) {
    // A disabled button gets no touches, so it neither taps nor flips.
    if (!isEnabled()) return;
    Button::touchesEnded(inside);
    sendHapticFeedback();
    toggle();
}

} // namespace zorvane
