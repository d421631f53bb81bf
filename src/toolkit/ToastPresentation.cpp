/*
 * Builds toast views and runs their life on a host view: shown, timed, faded, then followed by the
 * next waiting toast. All state is attached to views: the host carries the active and waiting
 * lists, and each toast carries its completion, timer and hiding flag, plus its duration and point
 * while it waits. showToast either queues a toast or calls putOnScreen, which fades it in and
 * starts a timer that fires through hideToast. Taps, timers and hide requests all end in fadeOut,
 * which removes the toast, reports it and puts the next waiting toast on screen.
 */
#include "toolkit/ToastPresentation.h"

#include "platform/foundation/Log.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "toolkit/ToastCompletionWrapper.h"
#include "toolkit/ToastKeys.h"
#include "toolkit/ToastList.h"
#include "toolkit/ToastManager.h"
#include "toolkit/ToastActivity.h"

#include <algorithm>
#include <vector>

namespace zorvane {
namespace {

// Declared ahead because putOnScreen's tap handler calls it, and fadeOut's completion calls
// putOnScreen back.
void fadeOut(View& host, const std::shared_ptr<View>& toast, bool fromTap);

// A toast goes on screen: it fades in, then its timer runs for `duration`.
void putOnScreen(View& host, const std::shared_ptr<View>& toast, double duration, Point point) {
    // Held weakly because the host's lists own the toast, which owns the recognizer and its
    // handler; a strong capture here would close that loop.
    std::weak_ptr<View> weakHost = host.weak_from_this();
    toast->setCenter(point);
    toast->setAlpha(0);

    // Read when the toast goes on screen, so a queued toast follows the setting in force at that
    // time, not at the time it was requested.
    if (ToastManager::shared().isTapToDismissEnabled) {
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addHandler([weakHost](GestureRecognizer& recognizer) {
            // The tapped toast itself, whether or not it is still listed as active.
            auto host = weakHost.lock();
            auto view = recognizer.view();
            if (host && view) fadeOut(*host, view, true);
        });
        toast->addGestureRecognizer(std::move(tap));
        toast->setUserInteractionEnabled(true);
        toast->setExclusiveTouch(true);
    }

    // Listed as active before the fade-in, so a toast requested meanwhile is queued behind it when
    // queueing is on.
    ToastList::active(host).push_back(toast);
    host.addSubview(toast);

    View::animate(
        ToastManager::shared().style.fadeDuration, 0,
        AnimationOption::curveEaseOut | AnimationOption::allowUserInteraction, [toast] { toast->setAlpha(1); },
        [weakHost, toast, duration](bool) {
            // The timer starts only after the fade-in, so the full `duration` is spent fully
            // visible. It holds the toast weakly through its user info, while the toast keeps the
            // timer as an attachment.
            auto timer = Timer::scheduled(duration, false, std::weak_ptr<View>(toast), [weakHost](Timer& timer) {
                auto host = weakHost.lock();
                auto* target = std::any_cast<std::weak_ptr<View>>(&timer.userInfo());
                if (!host || !target) return;
                if (auto view = target->lock()) hideToast(*host, *view); // nothing unless still active
            });
            toast->setAttached(ToastKeys::timer, std::move(timer));
        });
}

void fadeOut(View& host, const std::shared_ptr<View>& toast, bool fromTap) {
    // One fade-out per toast: a second request while it fades (a tap on a fading toast, the timer racing a
    // tap) would otherwise report the toast twice and bring on two waiting toasts for one that left.
    if (toast->attached(ToastKeys::hiding)) return;
    // Set before anything else, so every later request for this toast returns at the check above.
    toast->setAttached(ToastKeys::hiding, true);

    // An invalidated timer does not fire later; a toast tapped during its fade-in has no timer
    // yet, and there is nothing to stop.
    if (auto* timer = toast->attachedAs<std::shared_ptr<Timer>>(ToastKeys::timer); timer && *timer)
        (*timer)->invalidate();

    // A strong reference keeps the host and its lists alive until the completion has run.
    auto strongHost = host.shared_from_this();
    View::animate(
        ToastManager::shared().style.fadeDuration, 0,
        AnimationOption::curveEaseIn | AnimationOption::beginFromCurrentState, [toast] { toast->setAlpha(0); },
        [strongHost, toast, fromTap](bool) {
            toast->removeFromSuperview();
            auto& active = ToastList::active(*strongHost);
            // Removed from the list only once the fade is over, so until then it still counts as
            // active and holds back the queue.
            active.erase(std::remove(active.begin(), active.end(), toast), active.end());

            // The completion runs after the toast is off screen and out of the list, with true
            // only for a tap.
            if (auto* wrapper = toast->attachedAs<std::shared_ptr<ToastCompletionWrapper>>(ToastKeys::completion);
                wrapper && *wrapper && (*wrapper)->completion)
                (*wrapper)->completion(fromTap);

            // One toast leaving brings on at most one waiting toast.
            auto& queue = ToastList::queue(*strongHost);
            if (queue.empty()) return;
            auto next = queue.front();
            const auto* duration = next->attachedAs<double>(ToastKeys::duration);
            const auto* point = next->attachedAs<Point>(ToastKeys::point);
            if (!duration || !point) return;
            // Taken out of the queue before it goes on screen, where putOnScreen adds it to the
            // active list.
            queue.erase(queue.begin());
            putOnScreen(*strongHost, next, *duration, *point);
        });
}

Size labelMaximum(const View& host, const ToastStyle& style, double imageWidth) {
    const Rect bounds = host.bounds();
    // Labels may use a share of the host's width, less the image column, and a share of its
    // height; for a 400-point host, a width share of 0.8 and an 80-point image, that is 240
    // points.
    return {bounds.width() * style.maxWidthPercentage() - imageWidth, bounds.height() * style.maxHeightPercentage()};
}

std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, TextAlignment alignment, int lines,
                                 Color color) {
    auto label = std::make_shared<Label>();
    label->setNumberOfLines(lines);
    label->setFont(font);
    label->setTextAlignment(alignment);
    // Text beyond the line limit ends in an ellipsis.
    label->setLineBreakMode(LineBreakMode::byTruncatingTail);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    label->setText(text);
    return label;
}

} // namespace

std::variant<std::shared_ptr<View>, ToastError> toastViewForMessage(const View& host, std::optional<std::string> message,
                                                                    std::optional<std::string> title,
                                                                    std::shared_ptr<const Image> image,
                                                                    const ToastStyle& style) {
    // Any one of the three is enough to build a toast.
    if (!message && !title && !image) return ToastError::missingParameters;

    auto wrapper = std::make_shared<View>();
    wrapper->setBackgroundColor(style.backgroundColor);
    wrapper->setAutoresizingMask(View::flexibleLeftMargin | View::flexibleRightMargin | View::flexibleTopMargin |
                                 View::flexibleBottomMargin);
    wrapper->layer().setCornerRadius(style.cornerRadius);
    if (style.displayShadow) {
        // The shadow colour here is always black; the style's shadow colour is not read.
        wrapper->layer().setShadowColor(Color::black());
        wrapper->layer().setShadowOpacity(style.shadowOpacity());
        wrapper->layer().setShadowRadius(style.shadowRadius);
        wrapper->layer().setShadowOffset(style.shadowOffset);
    }

    std::shared_ptr<ImageView> imageView;
    // Stays an empty rect without an image, so the text column starts at horizontalPadding and the
    // image adds no width or height below.
    Rect imageRect;
    if (image) {
        imageView = std::make_shared<ImageView>(image);
        imageView->setContentMode(View::ContentMode::scaleAspectFit);
        imageView->setFrame({style.horizontalPadding, style.verticalPadding, style.imageSize.width,
                             style.imageSize.height});
        imageRect = {style.horizontalPadding, style.verticalPadding, imageView->bounds().width(),
                     imageView->bounds().height()};
    }
    // The maximum is worked out once and shared by both labels.
    const Size maximum = labelMaximum(host, style, imageRect.width());

    std::shared_ptr<Label> titleLabel;
    if (title) {
        titleLabel = makeLabel(*title, style.titleFont, style.titleAlignment, style.titleNumberOfLines, style.titleColor);
        const Size measured = titleLabel->sizeThatFits(maximum); // a title is taken as measured
        titleLabel->setFrame({0, 0, measured.width, measured.height});
    }
    std::shared_ptr<Label> messageLabel;
    if (message) {
        messageLabel = makeLabel(*message, style.messageFont, style.messageAlignment, style.messageNumberOfLines,
                                 style.messageColor);
        // Clamped to the maximum in case the label reports more than it was offered.
        const Size measured = messageLabel->sizeThatFits(maximum);
        messageLabel->setFrame(
            {0, 0, std::min(measured.width, maximum.width), std::min(measured.height, maximum.height)});
    }

    // With an image at x 10, 80 wide, and padding 10, text starts at 100; without one, at 0 + 0 +
    // 10 = 10.
    const double textX = imageRect.minX() + imageRect.width() + style.horizontalPadding;
    Rect titleRect;
    // Without a title, titleRect stays empty at y 0, so the message lands at verticalPadding.
    if (titleLabel) titleRect = {textX, style.verticalPadding, titleLabel->bounds().width(), titleLabel->bounds().height()};
    Rect messageRect;
    if (messageLabel)
        messageRect = {textX, titleRect.minY() + titleRect.height() + style.verticalPadding,
                       messageLabel->bounds().width(), messageLabel->bounds().height()};

    // Both labels later get this wider width, so their text alignment applies across one shared
    // column.
    const double textWidth = std::max(titleRect.width(), messageRect.width());
    const double textLeft = std::max(titleRect.minX(), messageRect.minX());
    // The width is either the image column with padding on both sides or the text's right edge
    // plus padding, whichever is wider; text from x 100 that is 150 wide, with padding 10, gives
    // 260.
    const double width =
        std::max(imageRect.width() + 2 * style.horizontalPadding, textLeft + textWidth + style.horizontalPadding);
    const double textBottom = messageLabel ? messageRect.maxY() : titleLabel ? titleRect.maxY() : 0;
    // The height is either the text's bottom plus padding or the image plus padding above and
    // below; a 50-point image with padding 10 needs at least 70.
    const double height =
        std::max(textBottom + style.verticalPadding, imageRect.height() + 2 * style.verticalPadding);
    // The frame sits at the origin; the toast is placed later by centerPoint or by the given
    // point.
    wrapper->setFrame({0, 0, width, height});

    if (titleLabel) {
        titleLabel->setFrame({titleRect.minX(), titleRect.minY(), textWidth, titleRect.height()});
        wrapper->addSubview(titleLabel);
    }
    if (messageLabel) {
        messageLabel->setFrame({messageRect.minX(), messageRect.minY(), textWidth, messageRect.height()});
        wrapper->addSubview(messageLabel);
    }
    if (imageView) wrapper->addSubview(imageView);
    return wrapper;
}

void makeToast(View& host, std::optional<std::string> message, std::optional<double> duration,
               std::optional<ToastPosition> position, std::optional<std::string> title,
               std::shared_ptr<const Image> image, std::optional<ToastStyle> style, ToastCompletion completion) {
    const auto& manager = ToastManager::shared();
    auto built = toastViewForMessage(host, std::move(message), std::move(title), std::move(image),
                                     style ? *style : manager.style);
    if (std::holds_alternative<ToastError>(built)) {
        Log::print("Error: message, title, and image are all nil");
        return;
    }
    // A missing duration or position falls back to the shared defaults as they are now.
    showToast(host, std::get<0>(std::move(built)), duration.value_or(manager.duration),
              position.value_or(manager.position), std::move(completion));
}

void makeToast(View& host, std::optional<std::string> message, double duration, Point point,
               std::optional<std::string> title, std::shared_ptr<const Image> image, std::optional<ToastStyle> style,
               ToastCompletion completion) {
    auto built = toastViewForMessage(host, std::move(message), std::move(title), std::move(image),
                                     style ? *style : ToastManager::shared().style);
    if (std::holds_alternative<ToastError>(built)) {
        Log::print("Error: message, title, and image cannot all be nil");
        return;
    }
    // The toast goes to the given point exactly, with no safe-area adjustment.
    showToast(host, std::get<0>(std::move(built)), duration, point, std::move(completion));
}

void showToast(View& host, std::shared_ptr<View> toast, double duration, ToastPosition position,
               ToastCompletion completion) {
    // The point is fixed now from the toast's size, so a queued toast keeps it even if the host
    // resizes before its turn.
    const Point point = centerPoint(position, *toast, host);
    showToast(host, std::move(toast), duration, point, std::move(completion));
}

void showToast(View& host, std::shared_ptr<View> toast, double duration, Point point, ToastCompletion completion) {
    if (!toast) return;
    // The completion is attached even to a toast that will wait, so it is reported when that
    // toast's turn ends; clearing the queue drops it unreported.
    toast->setAttached(ToastKeys::completion,
                       std::make_shared<ToastCompletionWrapper>(ToastCompletionWrapper{std::move(completion)}));
    // A toast waits only when something is active; with an empty active list it shows at once, and
    // with queueing off, toasts stack on screen together.
    if (ToastManager::shared().isQueueEnabled && !ToastList::active(host).empty()) {
        toast->setAttached(ToastKeys::duration, duration);
        toast->setAttached(ToastKeys::point, point);
        ToastList::queue(host).push_back(std::move(toast));
        return;
    }
    putOnScreen(host, toast, duration, point);
}

void hideToast(View& host) {
    auto& active = ToastList::active(host);
    // The oldest active toast; one that is already fading stays listed until its fade ends, so
    // this may pick it and do nothing.
    if (!active.empty()) hideToast(host, *active.front());
}

void hideToast(View& host, View& toast) {
    auto& active = ToastList::active(host);
    // Matched by identity, so a toast that is waiting rather than active is not hidden.
    auto it = std::find_if(active.begin(), active.end(), [&](const auto& v) { return v.get() == &toast; });
    if (it == active.end()) return;
    // A copy rather than a reference into the list, so the vector can change while fadeOut still
    // uses it.
    auto keep = *it;
    fadeOut(host, keep, false);
}

void hideAllToasts(View& host, bool includeActivity, bool clearQueue) {
    // Without clearing, each toast hidden here brings on one waiting toast when its fade ends, and
    // those are not hidden.
    if (clearQueue) clearToastQueue(host);
    // Loops over a copy, since hiding changes the original list.
    const auto snapshot = ToastList::active(host);
    for (const auto& toast : snapshot)
        hideToast(host, *toast);
    if (includeActivity) hideToastActivity(host);
}

// Dropped toasts never show, and their completions never run.
void clearToastQueue(View& host) { ToastList::queue(host).clear(); }

void make(View& host, std::string toast, double duration, std::function<void()> completion) {
    makeToast(host, std::move(toast));
    // The completion is timed from this call, not from the toast, which uses the shared duration;
    // it fires after `duration` seconds whatever the toast's real time on screen.
    if (completion) DispatchQueue::main().asyncAfter(duration, std::move(completion));
}

} // namespace zorvane
