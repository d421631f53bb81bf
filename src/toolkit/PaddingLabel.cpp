/*
 * A label that draws its text inside insets and adds those insets to its natural size. The
 * constructor registers the four insets by name so interface files can set them. drawText and
 * intrinsicContentSize both read the insets through the virtual getters.
 */
#include "toolkit/PaddingLabel.h"

namespace zorvane {

PaddingLabel::PaddingLabel() {
    // Each accessor lambda calls the virtual getter or setter on this, so once construction is
    // done a subclass's override is the one reached.
    registerProperty<double>("topInset", [this] { return topInset(); }, [this](double v) { setTopInset(v); });
    registerProperty<double>("bottomInset", [this] { return bottomInset(); }, [this](double v) { setBottomInset(v); });
    registerProperty<double>("leftInset", [this] { return leftInset(); }, [this](double v) { setLeftInset(v); });
    registerProperty<double>("rightInset", [this] { return rightInset(); }, [this](double v) { setRightInset(v); });
}

void PaddingLabel::drawText(Rect rect) {
    const double top = topInset(), left = leftInset(), bottom = bottomInset(), right = rightInset();
    // With the default insets (15, 15, 5, 5), a 100 × 50 rect becomes (5, 15, 90, 20).
    Label::drawText({rect.x() + left, rect.y() + top, rect.width() - (left + right), rect.height() - (top + bottom)});
}

Size PaddingLabel::intrinsicContentSize() const {
    const Size base = Label::intrinsicContentSize();
    // With the default insets, a base size of 60 × 20 grows to 70 × 50.
    return {base.width + leftInset() + rightInset(), base.height + topInset() + bottomInset()};
}

} // namespace zorvane
