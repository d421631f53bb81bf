/*
 * Implements the spinner's visibility rule: `animating_` and `hidesWhenStopped_` together decide
 * whether it is hidden, and each method that changes either one updates `hidden` to match. Each
 * property is also registered by key, so it can be read and set by name.
 */
#include "platform/ui/ActivityIndicator.h"

namespace zorvane {

ActivityIndicator::ActivityIndicator(Style style)
    : style_(style), color_(style == Style::white || style == Style::whiteLarge ? Color::white() : Color::gray()) {
    registerProperty<Color>("color", [this] { return color(); }, [this](Color v) { setColor(v); });
    registerProperty<bool>("hidesWhenStopped", [this] { return hidesWhenStopped(); },
                           [this](bool v) { setHidesWhenStopped(v); });
    registerProperty<bool>("isAnimating", [this] { return isAnimating(); },
                           [this](bool v) { v ? startAnimating() : stopAnimating(); });
    registerProperty<Style>("style", [this] { return this->style(); }, [this](Style v) { setStyle(v); });
    // Starts hidden because a new indicator is stopped and `hidesWhenStopped_` starts true.
    setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // A running spinner stays shown; a stopped one is shown or hidden to match the new setting, so
    // turning it off shows a stopped spinner.
    if (!animating_) setHidden(hides);
}

void ActivityIndicator::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    // With `hidesWhenStopped_` false, a stopped spinner keeps whatever visibility it had.
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicator::intrinsicContentSize() const {
    bool large = style_ == Style::large || style_ == Style::whiteLarge;
    // Large and whiteLarge are 37 by 37; every other style is 20 by 20.
    return large ? Size{37, 37} : Size{20, 20};
}

} // namespace zorvane
