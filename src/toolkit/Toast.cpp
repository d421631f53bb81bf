/*
 * Builds a self-contained toast with Auto Layout and runs its whole life through one pair of
 * chained animations. The container joins the view before the view-level constraints are made,
 * since constraints between the two need a common ancestor. The animation closures hold the
 * container, so it stays alive until it removes itself, even after the caller returns.
 */
#include "toolkit/Toast.h"

#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace zorvane {

void Toast::show(const std::string& message, View& view) {
    auto container = std::make_shared<View>();
    container->setBackgroundColor(Color::black().withAlpha(0.6));
    container->setAlpha(0.0);
    container->layer().setCornerRadius(25);
    container->setClipsToBounds(true);

    auto label = std::make_shared<Label>();
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::center);
    label->setFont(label->font().withSize(12));
    label->setText(message);
    label->setClipsToBounds(true);
    label->setNumberOfLines(0);

    container->addSubview(label);
    view.addSubview(container);
    // Turning off autoresizing-mask translation keeps frame-derived constraints from clashing with
    // the anchors below.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->setTranslatesAutoresizingMaskIntoConstraints(false);

    container->addConstraints({
        label->leadingAnchor().constraint(container->leadingAnchor(), 15),
        label->trailingAnchor().constraint(container->trailingAnchor(), -15),
        label->bottomAnchor().constraint(container->bottomAnchor(), -15),
        label->topAnchor().constraint(container->topAnchor(), 15),
    });
    // No top or height: the box takes the wrapped text's height and grows upward from its bottom edge.
    view.addConstraints({
        container->leadingAnchor().constraint(view.leadingAnchor(), 65),
        container->trailingAnchor().constraint(view.trailingAnchor(), -65),
        container->bottomAnchor().constraint(view.bottomAnchor(), -75),
    });

    View::animate(0.5, 0, AnimationOption::curveEaseIn, [container] { container->setAlpha(1.0); },
                  [container](bool) {
                      // The delay counts from the end of the fade-in, so the box stays fully
                      // visible from 0.5 s to 2.0 s.
                      View::animate(0.5, 1.5, AnimationOption::curveEaseOut, [container] { container->setAlpha(0.0); },
                                    [container](bool) { container->removeFromSuperview(); });
                  });
}

} // namespace zorvane
