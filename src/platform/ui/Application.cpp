/*
 * Keeps the single application's state and posts one notification for each boundary a state change
 * crosses. `reset` returns it to the values a fresh application has.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace zorvane {

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::setApplicationState(State state) {
    if (state == state_) return;
    // Leaving notifications go out before arriving ones. For example, background to active posts
    // will-enter-foreground and then did-become-active, while active to inactive posts only
    // will-resign-active.
    State old = std::exchange(state_, state);
    auto& center = NotificationCenter::defaultCenter();
    if (old == State::active) center.post(willResignActiveNotification, this);
    if (old == State::background) center.post(willEnterForegroundNotification, this);
    if (state == State::background) center.post(didEnterBackgroundNotification, this);
    if (state == State::active) center.post(didBecomeActiveNotification, this);
}

void Application::setKeyWindow(std::shared_ptr<Window> window) { keyWindow_ = std::move(window); }

Rect Application::mainScreenBounds() const { return Screen::main().bounds(); }

double Application::mainScreenScale() const { return Screen::main().scale(); }

void Application::reset() {
    // Writes `state_` directly rather than through `setApplicationState`, so a reset posts no
    // notifications.
    state_ = State::active;
    keyWindow_.reset();
    direction_ = LayoutDirection::leftToRight;
    openedURLs_.clear();
}

} // namespace zorvane
