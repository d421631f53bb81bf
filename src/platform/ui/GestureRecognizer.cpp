/*
 * Keeps a recognizer's targets and closures and calls them when a subclass fires. Targets are
 * compared by owner, so a repeated target and action is dropped. Firing records the state and
 * location first, then walks copies of both lists: named actions, then closures.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

#include <algorithm>

namespace zorvane {

GestureRecognizer::GestureRecognizer(std::weak_ptr<UIObject> target, std::string action) {
    addTarget(std::move(target), std::move(action));
}

void GestureRecognizer::addTarget(std::weak_ptr<UIObject> target, std::string action) {
    auto same = [&](const Target& t) {
        // Two weak pointers share an owner when neither orders before the other. This still
        // matches after the target has expired, where comparing locked pointers would only see two
        // nulls.
        return !t.object.owner_before(target) && !target.owner_before(t.object) && t.action == action;
    };
    if (std::any_of(targets_.begin(), targets_.end(), same)) return;
    targets_.push_back({std::move(target), std::move(action)});
}

void GestureRecognizer::removeTarget(const UIObject* target, std::string_view action) {
    std::erase_if(targets_, [&](const Target& t) {
        // An expired entry locks to null, so it matches a given target only when that target is
        // null.
        return (!target || t.object.lock().get() == target) && (action.empty() || t.action == action);
    });
}

void GestureRecognizer::addHandler(std::function<void(GestureRecognizer&)> handler) {
    handlers_.push_back(std::move(handler));
}

bool GestureRecognizer::canReceive() const {
    auto v = view();
    return enabled_ && v && v->isUserInteractionEnabled() && !v->isHidden();
}

void GestureRecognizer::fire(State state, Point location) {
    state_ = state;
    location_ = location;
    auto targets = targets_; // an action may change the list
    for (const auto& t : targets)
        if (auto object = t.object.lock()) object->performAction(t.action, *this);
    auto handlers = handlers_;
    for (const auto& h : handlers)
        h(*this);
}

} // namespace zorvane
