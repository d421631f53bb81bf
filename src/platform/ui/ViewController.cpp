/*
 * Drives a controller's lazy view loading and modal presentation. `present` checks
 * `presentationRefusal` and links presenter and presented in both directions: the presenter owns
 * the presented controller, which points back weakly. It adds the presented view to the window and
 * sends the appearance callbacks in will/did pairs, split across the transition by
 * `afterTransition`. `dismiss` tears down the whole presented chain after the same delay. Every
 * request, including refusals, is recorded in `PresentationLog`. Child controllers live in the
 * parent's `children_` list, and each child points back to its parent weakly.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Log.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/PresentationLog.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace zorvane {
namespace {

// Either way the work runs on a later turn of the main loop, never inside the calling `present` or
// `dismiss`.
void afterTransition(bool animated, std::function<void()> work) {
    if (animated)
        MainLoop::shared().postAfter(ViewController::transitionDuration, std::move(work));
    else
        MainLoop::shared().post(std::move(work));
}

void record(PresentationLog::Kind kind, const UIObject& presenter, const ViewController& presented, bool animated) {
    PresentationLog::shared().record({kind, std::string(presenter.className()), std::string(presented.className()),
                                      presented.modalPresentationStyle(), animated,
                                      MainLoop::shared().clock().uptime()});
}

} // namespace

ViewController::ViewController() { registerControllerProperties(); }

ViewController::~ViewController() = default;

// The registered getters and setters capture `this`, so they go through the same accessors as code
// does.
void ViewController::registerControllerProperties() {
    registerProperty<std::optional<std::string>>("title", [this] { return title(); },
                                                 [this](std::optional<std::string> v) { setTitle(std::move(v)); });
    registerProperty<ModalPresentationStyle>("modalPresentationStyle", [this] { return modalPresentationStyle(); },
                                             [this](ModalPresentationStyle v) { setModalPresentationStyle(v); });
}

std::shared_ptr<View> ViewController::view() {
    if (!viewLoaded_) {
        // Because the flag is already set, a later `view()` call returns `view_` as it stands
        // rather than loading again.
        viewLoaded_ = true; // before loadView, so that a loadView reading `view()` does not recurse
        // A view given by `setView` before first access skips `loadView` entirely.
        if (!view_) loadView();
        // If an overriding `loadView` leaves no view, a screen-sized one is made so `view()` never
        // returns null.
        if (!view_) view_ = std::make_shared<View>(Screen::main().bounds());
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) { view_ = std::move(view); }

void ViewController::loadView() { view_ = std::make_shared<View>(Screen::main().bounds()); }

void ViewController::setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string identifier) {
    storyboard_ = std::move(storyboard);
    storyboardIdentifier_ = std::move(identifier);
}

// Checks `viewLoaded_` first, so asking for the window never triggers `loadView`.
std::shared_ptr<Window> ViewController::window() const { return viewLoaded_ && view_ ? view_->window() : nullptr; }

bool ViewController::present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion) {
    if (!controller) return false;
    auto self = shared_from_this();
    auto refuse = [&](const std::string& why) {
        Log::print("Attempt to present " + std::string(controller->className()) + " on " + std::string(className()) +
                   " " + why);
        record(PresentationLog::Kind::refused, *this, *controller, animated);
        return false; // the completion is dropped, as a refused presentation never ends
    };
    // `presentationRefusal` rejects a controller with no window, so `window` below is non-null.
    if (auto why = presentationRefusal(*controller)) return refuse(*why);
    auto window = this->window();

    presented_ = controller;
    controller->presenting_ = self;
    controller->beingPresented_ = true;
    record(PresentationLog::Kind::present, *this, *controller, animated);
    // Only a full-screen presentation hides the presenter, so only then does the presenter get
    // disappear and appear callbacks.
    bool hidesPresenter = controller->modalPresentationStyle_ == ModalPresentationStyle::fullScreen;
    // Loading the presented view here means `viewDidLoad` runs before `viewWillAppear`.
    auto presentedView = controller->view();
    controller->viewWillAppear(animated);
    if (hidesPresenter) viewWillDisappear(animated);
    presentedView->setFrame(window->bounds());
    window->addSubview(presentedView);
    afterTransition(animated, [self, controller, animated, hidesPresenter, completion = std::move(completion)] {
        controller->beingPresented_ = false;
        controller->viewDidAppear(animated);
        if (hidesPresenter) self->viewDidDisappear(animated);
        if (completion) completion();
    });
    return true;
}

std::optional<std::string> ViewController::presentationRefusal(const ViewController& controller,
                                                               bool onceDismissed) const {
    // Checks run in order, so a controller that presents another and also lacks a window gets the
    // "already presenting" reason; `onceDismissed` skips only that first check.
    if (presented_ && !onceDismissed)
        return "which is already presenting " + std::string(presented_->className());
    // Presenting a controller on itself, or one that already has a presenter, is refused.
    if (&controller == this || controller.presentingViewController())
        return std::string("which is already presented");
    if (!window()) return std::string("whose view is not in the window hierarchy");
    return std::nullopt;
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // Called on the presented controller itself, the request is forwarded so its presenter
        // dismisses it.
        if (auto presenter = presentingViewController()) return presenter->dismiss(animated, std::move(completion));
        Log::print("Nothing to dismiss from " + std::string(className()));
        return;
    }
    auto target = presented_;
    // A second dismiss during the transition is logged and ignored, and its completion never runs.
    if (target->beingDismissed_) {
        Log::print(std::string(target->className()) + " is already being dismissed");
        return;
    }
    target->beingDismissed_ = true;
    record(PresentationLog::Kind::dismiss, *this, *target, animated);
    bool revealsPresenter = target->modalPresentationStyle_ == ModalPresentationStyle::fullScreen;
    target->viewWillDisappear(animated);
    if (revealsPresenter) viewWillAppear(animated);
    auto self = shared_from_this();
    afterTransition(animated, [self, target, animated, revealsPresenter, completion = std::move(completion)] {
        // What the dismissed controller presents goes with it.
        for (auto c = target; c; c = c->presented_) {
            if (c->isViewLoaded() && c->view_) c->view_->removeFromSuperview();
            if (c != target) c->presenting_.reset();
        }
        // Moving each `presented_` out breaks the ownership chain, so the stacked controllers can
        // be released.
        for (auto c = target; c;) {
            auto next = std::move(c->presented_);
            c = next;
        }
        // The target's back link is cleared last, after the loop has finished using the chain.
        target->presenting_.reset();
        target->beingDismissed_ = false;
        self->presented_.reset();
        target->viewDidDisappear(animated);
        if (revealsPresenter) self->viewDidAppear(animated);
        if (completion) completion();
    });
}

void ViewController::addChild(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    // Detaching first keeps the child in one list only; re-adding it to the same parent moves it
    // to the end.
    child->removeFromParent();
    child->parent_ = weak_from_this();
    children_.push_back(std::move(child));
}

void ViewController::removeFromParent() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last owning reference, so `self` keeps this controller alive
    // through the erase and the reset.
    auto self = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_.reset();
}

} // namespace zorvane
