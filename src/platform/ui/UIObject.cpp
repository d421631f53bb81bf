/*
 * Implements lookup by key for interface files. Properties, actions and outlets live in maps keyed
 * by name, filled by constructors. Each call here finds an entry and runs its stored function, or
 * explains why it can't. Failures come back as a Result whose text names the class and the key or
 * outlet.
 */
#include "platform/ui/UIObject.h"

namespace zorvane {

Result<void> UIObject::setProperty(std::string_view key, const std::any& value) {
    auto it = properties_.find(key);
    // An unknown key fails as `other`; an entry with no setter is reported as read-only.
    if (it == properties_.end())
        return Result<void>::failure(ErrorKind::other,
                                     std::string(className()) + " has no property \"" + std::string(key) + "\"");
    if (!it->second.set)
        return Result<void>::failure(ErrorKind::other, std::string(className()) + " property \"" +
                                                           std::string(key) + "\" is read-only");
    // The setter returns false when PropertyCast cannot turn the value into the property's type;
    // that is the typeMismatch case.
    if (!it->second.set(value))
        return Result<void>::failure(ErrorKind::typeMismatch, std::string(className()) + " property \"" +
                                                                  std::string(key) + "\" cannot take that value");
    return Result<void>::success();
}

std::optional<std::any> UIObject::property(std::string_view key) const {
    auto it = properties_.find(key);
    // A write-only property reads as none, just like an unknown key.
    if (it == properties_.end() || !it->second.get) return std::nullopt;
    return it->second.get();
}

bool UIObject::hasProperty(std::string_view key) const { return properties_.find(key) != properties_.end(); }

std::vector<std::string> UIObject::propertyKeys() const {
    std::vector<std::string> keys;
    // The map keeps its keys sorted, so they come back in key order.
    for (const auto& [key, _] : properties_)
        keys.push_back(key);
    return keys;
}

bool UIObject::performAction(std::string_view name, UIObject& sender) {
    auto it = actions_.find(name);
    if (it == actions_.end()) return false;
    // Calling the stored function in place would destroy it mid-call if it did.
    auto action = it->second; // the action may replace its own entry
    action(sender);
    return true;
}

bool UIObject::respondsToAction(std::string_view name) const { return actions_.find(name) != actions_.end(); }

Result<void> UIObject::connectOutlet(std::string_view name, const std::shared_ptr<UIObject>& object) {
    auto it = outlets_.find(name);
    if (it == outlets_.end())
        return Result<void>::failure(ErrorKind::keyNotFound,
                                     std::string(className()) + " has no outlet \"" + std::string(name) + "\"");
    // The outlet's function rejects an object of the wrong class; a null object clears the slot
    // and succeeds.
    if (!it->second(object))
        return Result<void>::failure(ErrorKind::typeMismatch, std::string(className()) + " outlet \"" +
                                                                  std::string(name) + "\" cannot hold a " +
                                                                  std::string(object->className()));
    return Result<void>::success();
}

bool UIObject::hasOutlet(std::string_view name) const { return outlets_.find(name) != outlets_.end(); }

// A later registration under the same name replaces the earlier one.
void UIObject::registerAction(std::string name, Action action) { actions_[std::move(name)] = std::move(action); }

} // namespace zorvane
