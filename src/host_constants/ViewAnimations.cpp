/*
 * Starts small view animations through the toolkit's animate calls: a layer rotation added as a
 * basic animation, a four-step label bounce chained through completions, a cart panel sliding by
 * its own height, and a spring entrance from a tilted 3D transform. Each function only starts its
 * animation and returns.
 */
#include "host_constants/ViewAnimations.h"

#include "platform/ui/AnimationOptions.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/View.h"

#include <array>
#include <cstddef>
#include <numbers>

namespace zorvane {

namespace {

struct BounceStep {
    AnimationOptions curve;
    double offsetY;
};

constexpr double bounceStepDuration = 0.2;
// Each step sets an absolute translation rather than one added to the last, so the label rises 30,
// dips to 5 below rest and settles at 0, taking 0.8 s in all.
constexpr std::array<BounceStep, 4> bounceSteps{{
    {AnimationOption::curveEaseIn, -30},
    {AnimationOption::curveEaseOut, 5},
    {AnimationOption::curveEaseOut, -2},
    {AnimationOption::curveEaseOut, 0},
}};

constexpr double cartSlideDuration = 0.5;

// Each completion copies the shared label pointer into the next step's closure, so the label lives
// until the chain ends; the index check stops the chain after step 3.
void runBounceStep(const std::shared_ptr<Label>& label, std::size_t index) {
    const BounceStep step = bounceSteps[index];
    std::function<void(bool)> next;
    // The next step starts whether or not this one finished; the last one has no completion.
    if (index + 1 < bounceSteps.size()) next = [label, index](bool) { runBounceStep(label, index + 1); };
    View::animate(bounceStepDuration, 0, step.curve,
                  [&] {
                      if (label) label->setTransform(AffineTransform::translation(0, step.offsetY));
                  },
                  std::move(next));
}

} // namespace

void rotate360Degrees(ImageView& imageView, double duration, const std::shared_ptr<AnimationDelegate>& completionDelegate) {
    auto rotation = std::make_shared<BasicAnimation>("transform.rotation");
    rotation->setFromValue(0.0);
    rotation->setToValue(std::numbers::pi);
    rotation->setDuration(duration);
    if (completionDelegate) rotation->setDelegate(completionDelegate);
    imageView.layer().add(std::move(rotation));
}

void animate(const std::shared_ptr<Label>& label) { runBounceStep(label, 0); }

void cartViewAnimShow(View& subView) {
    View::animate(cartSlideDuration, 0, AnimationOption::curveEaseIn, [&] {
        // For example, a frame at y 600 with a height of 200 moves to y 400.
        subView.setFrame(subView.frame().offsetBy(0, -subView.bounds().height()));
        subView.layoutIfNeeded();
    });
    subView.setHidden(false);
}

void cartViewAnimHide(View& subView) {
    // Needs subView to be owned by a shared_ptr; the completion holds this pointer, so the view
    // can still be hidden once the slide ends.
    auto view = subView.shared_from_this();
    View::animate(
        cartSlideDuration, 0, AnimationOption::curveLinear,
        [&] {
            const Point center = view->center();
            // Moving the centre by the height matches the frame move in cartViewAnimShow, so a
            // show followed by a hide returns the panel to its start.
            view->setCenter({center.x, center.y + view->bounds().height()});
            view->layoutIfNeeded();
        },
        [view](bool) { view->setHidden(true); });
}

void animation(const std::shared_ptr<View>& fromLeft) {
    // Converts -30 degrees to radians, about -0.524.
    const double angle = std::numbers::pi / 180 * -30;
    const Transform3D start = Transform3D::identity().rotated(angle, -50, 0, 1).translated(500, -20, -50);
    if (fromLeft) {
        fromLeft->layer().setTransform(start);
        fromLeft->layer().setOpacity(0.8f);
    }
    View::animateWithSpring(
        0.65, 0, 0.85, 0.8, AnimationOption::none,
        [&] {
            if (!fromLeft) return;
            fromLeft->layer().setTransform(Transform3D::identity());
            fromLeft->layer().setOpacity(1.0f);
        },
        [fromLeft](bool) {});
}

} // namespace zorvane
