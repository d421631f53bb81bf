/*
 * Keeps an ordered list of registrations, each a weak target with an action name, a targetless
 * action, or a closure, with a mask of events. The touch methods set the highlight and call
 * sendActions with the matching event bits. sendActions walks a copy of the list and delivers each
 * match through sendAction, which calls the target or walks up the superview chain. Registering,
 * removing, sending and the state setters assert the main thread.
 */
#include "platform/ui/Control.h"

#include "platform/ui/MainThread.h"

#include <algorithm>

namespace zorvane {
namespace {

bool sameTarget(const std::weak_ptr<UIObject>& a, const std::weak_ptr<UIObject>& b) {
    // Compares owners, so two weak pointers to one object count as the same target even after it
    // is gone.
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

Control::Control() {
    registerProperty<bool>("isEnabled", [this] { return isEnabled(); }, [this](bool v) { setEnabled(v); });
    registerProperty<bool>("isSelected", [this] { return isSelected(); }, [this](bool v) { setSelected(v); });
    registerProperty<bool>("isHighlighted", [this] { return isHighlighted(); }, [this](bool v) { setHighlighted(v); });
}

void Control::addTarget(std::weak_ptr<UIObject> target, std::string action, unsigned events) {
    assertMainThread();
    for (auto& r : registrations_)
        if (r.hasTarget && !r.handler && sameTarget(r.target, target) && r.action == action) {
            // Merges into the existing registration: adding touchDown, then touchUpInside, leaves
            // one registration holding both bits.
            r.events |= events;
            return;
        }
    registrations_.push_back({true, std::move(target), std::move(action), {}, events});
}

void Control::addTarget(std::nullptr_t, std::string action, unsigned events) {
    assertMainThread();
    for (auto& r : registrations_)
        if (!r.hasTarget && !r.handler && r.action == action) {
            r.events |= events;
            return;
        }
    registrations_.push_back({false, {}, std::move(action), {}, events});
}

void Control::removeTarget(const UIObject* target, std::string_view action, unsigned events) {
    assertMainThread();
    for (auto& r : registrations_) {
        // Closures are never removed here.
        if (r.handler) continue;
        // A null target matches targeted and targetless registrations alike; an expired target
        // matches no non-null target.
        if (target && (!r.hasTarget || r.target.lock().get() != target)) continue;
        if (!action.empty() && r.action != action) continue;
        // Clears only the given bits: removing touchDown from touchDown|touchUpInside keeps the
        // registration for touchUpInside.
        r.events &= ~events;
    }
    // Registrations left with no event bits are dropped.
    std::erase_if(registrations_, [](const Registration& r) { return r.events == 0; });
}

void Control::addHandler(std::function<void(Control&)> handler, unsigned events) {
    assertMainThread();
    // Handlers are never merged, so adding the same closure twice runs it twice.
    registrations_.push_back({false, {}, {}, std::move(handler), events});
}

std::vector<std::string> Control::actions(const UIObject* target, unsigned event) const {
    std::vector<std::string> names;
    for (const auto& r : registrations_) {
        if (r.handler || !(r.events & event)) continue;
        // A target that has gone away matches nothing.
        if (target ? (r.hasTarget && r.target.lock().get() == target) : !r.hasTarget) names.push_back(r.action);
    }
    return names;
}

void Control::sendActions(unsigned events) {
    assertMainThread();
    auto registrations = registrations_; // an action may add or remove registrations
    // A registration removed during the loop still gets its turn this round; one added waits for
    // the next send.
    for (const auto& r : registrations) {
        if (!(r.events & events)) continue;
        if (r.handler) {
            r.handler(*this);
        } else if (r.hasTarget) {
            if (auto target = r.target.lock()) sendAction(r.action, target.get());
        } else {
            sendAction(r.action, nullptr);
        }
    }
}

void Control::sendAction(const std::string& action, UIObject* target) {
    if (target) {
        // With a target, the result of performAction is ignored and nothing goes up the chain.
        target->performAction(action, *this);
        return;
    }
    // Starts at the superview, not the control, and stops at the first view whose performAction
    // returns true; if none does, the action is dropped.
    for (auto v = superview(); v; v = v->superview())
        if (v->performAction(action, *this)) return;
}

void Control::setEnabled(bool enabled) {
    assertMainThread();
    enabled_ = enabled;
}

void Control::setSelected(bool selected) {
    assertMainThread();
    selected_ = selected;
}

void Control::setHighlighted(bool highlighted) {
    assertMainThread();
    highlighted_ = highlighted;
}

unsigned Control::state() const {
    // normal is 0, so the bits combine: disabled and selected give 6.
    unsigned s = normal;
    if (highlighted_) s |= highlighted;
    if (!enabled_) s |= disabled;
    if (selected_) s |= selected;
    return s;
}

void Control::touchesBegan() {
    // A disabled control neither highlights nor sends.
    if (!enabled_) return;
    setHighlighted(true);
    sendActions(touchDown);
}

void Control::touchesEnded(bool inside) {
    if (!enabled_) return;
    setHighlighted(false);
    // Both bits go in one pass, so a registration for touchUpInside and primaryActionTriggered
    // runs once.
    sendActions(inside ? touchUpInside | primaryActionTriggered : touchUpOutside);
}

void Control::touchesCancelled() {
    // Runs even when disabled, so a highlight set before disabling is still cleared.
    setHighlighted(false);
    sendActions(touchCancel);
}

void Control::simulateTap() {
    // A hidden control, or one not taking touches, ignores the tap.
    if (!enabled_ || !isUserInteractionEnabled() || isHidden()) return;
    touchesBegan();
    touchesEnded();
}

} // namespace zorvane
