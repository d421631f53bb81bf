#include "toolkit/DefaultPageControl.h"

#include "platform/ui/LayoutConstraint.h"

#include <memory>
#include <vector>

namespace zorvane {

DefaultPageControl::DefaultPageControl() { setNeedsUpdateConstraints(); }

void DefaultPageControl::sendAction(const std::string& action, UIObject* target) {
    PageControl::sendAction(action, target);
    updateDots();
}

void DefaultPageControl::updateConstraints() {
    PageControl::updateConstraints();
    rewriteConstraints();
}

void DefaultPageControl::layoutSubviews() {
    // Not the base's placement: it would move the dots off the positions their constraints give them.
    View::layoutSubviews();
}

void DefaultPageControl::updateDots() {
    PageControl::updateDots(); // the tint colours
    const auto& dots = subviews();
    auto page = static_cast<std::size_t>(currentPage());
    // No dots (no pages): nothing to scale.
    const View* current = page < dots.size() ? dots[page].get() : nullptr;
    const auto enlarged = AffineTransform::scale(currentDotScale, currentDotScale);
    const auto plain = AffineTransform::scale(1, 1);
    for (const auto& dot : dots)
        dot->setTransform(dot.get() == current ? enlarged : plain);
}

void DefaultPageControl::rewriteConstraints() {
    const auto dots = subviews();
    const double n = static_cast<double>(dots.size());
    // Centred row: offsets 16 × (i − (n − 1) ÷ 2), e.g. −16, 0, +16 for three dots.
    const double middle = (n - 1) / 2;
    auto self = shared_from_this();
    // Centring constraints from an earlier pass (also of dots since replaced) are held here, not by the
    // dots; drop them first. The control's only subviews are its dots.
    std::vector<std::shared_ptr<LayoutConstraint>> stale;
    for (const auto& c : constraints())
        if (c->firstItem().get() != this) stale.push_back(c);
    LayoutConstraint::deactivate(stale);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const auto& dot = dots[i];
        dot->setTranslatesAutoresizingMaskIntoConstraints(false);
        LayoutConstraint::deactivate(std::vector(dot->constraints()));
        LayoutConstraint::activate({
            dot->widthAnchor().constraintToConstant(dotDiameter),
            dot->heightAnchor().constraintToConstant(dotDiameter),
            dot->centerYAnchor().constraint(self->centerYAnchor(), 0),
            dot->centerXAnchor().constraint(self->centerXAnchor(), dotDistance * (static_cast<double>(i) - middle)),
        });
    }
}

} // namespace zorvane
