/*
 * Shows and hides the activity indicator by keeping it as an attached value on the host view under
 * the activity key, which allows at most one per host. That attachment is the only record of its
 * presence: make checks it before building anything, and hide's completion removes it only once
 * the fade ends. The key therefore stays set during the fade-out and blocks a new indicator until
 * then. Style and fade length are read from the shared manager on each call.
 */
#include "toolkit/ToastActivity.h"

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "toolkit/ToastKeys.h"
#include "toolkit/ToastManager.h"

#include <memory>

namespace zorvane {
namespace {

std::shared_ptr<View> attachedActivityView(const View& host) {
    const auto* view = host.attachedAs<std::shared_ptr<View>>(ToastKeys::activityView);
    return view ? *view : nullptr;
}

std::shared_ptr<View> createToastActivityView() {
    const ToastStyle& style = ToastManager::shared().style;
    // The frame is sized from the style first, because the spinner is centred on these bounds
    // below.
    auto view = std::make_shared<View>(Rect{0, 0, style.activitySize.width, style.activitySize.height});
    view->setBackgroundColor(style.activityBackgroundColor);
    // Flexible margins keep the box at its relative place when the host resizes.
    view->setAutoresizingMask(View::flexibleLeftMargin | View::flexibleRightMargin | View::flexibleTopMargin |
                              View::flexibleBottomMargin);
    view->layer().setCornerRadius(style.cornerRadius);
    if (style.displayShadow) {
        view->layer().setShadowColor(style.shadowColor);
        view->layer().setShadowOpacity(style.shadowOpacity());
        view->layer().setShadowRadius(style.shadowRadius);
        view->layer().setShadowOffset(style.shadowOffset);
    }
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::large);
    spinner->setCenter({view->bounds().width() / 2, view->bounds().height() / 2});
    view->addSubview(spinner);
    spinner->setColor(style.activityIndicatorColor);
    spinner->startAnimating();
    return view;
}

void putActivityOnScreen(View& host, const std::shared_ptr<View>& activity, Point point) {
    // Alpha 0 before it is added, so it never shows at full opacity before the fade begins.
    activity->setAlpha(0);
    activity->setCenter(point);
    // Attached before the fade starts, so a second make during the fade-in finds it and does
    // nothing.
    host.setAttached(ToastKeys::activityView, activity);
    host.addSubview(activity);
    View::animate(ToastManager::shared().style.fadeDuration, 0, AnimationOption::curveEaseOut,
                  [activity] { activity->setAlpha(1); });
}

} // namespace

void makeToastActivity(View& host, ToastPosition position) {
    if (attachedActivityView(host)) return;
    auto activity = createToastActivityView();
    // The centre depends on the activity view's own height, so the view must be built first.
    putActivityOnScreen(host, activity, centerPoint(position, *activity, host));
}

void makeToastActivity(View& host, Point point) {
    if (attachedActivityView(host)) return;
    putActivityOnScreen(host, createToastActivityView(), point);
}

void hideToastActivity(View& host) {
    auto activity = attachedActivityView(host);
    if (!activity) return;
    // A strong reference keeps the host alive until the completion has detached the indicator.
    auto strongHost = host.shared_from_this();
    // beginFromCurrentState lets a hide that interrupts the fade-in start from the current alpha
    // instead of jumping.
    View::animate(ToastManager::shared().style.fadeDuration, 0,
                  AnimationOption::curveEaseIn | AnimationOption::beginFromCurrentState,
                  [activity] { activity->setAlpha(0); },
                  [strongHost, activity](bool) {
                      activity->removeFromSuperview();
                      // A second hide during the fade must not detach an indicator shown after this one.
                      if (attachedActivityView(*strongHost) == activity)
                          strongHost->removeAttached(ToastKeys::activityView);
                  });
}

} // namespace zorvane
