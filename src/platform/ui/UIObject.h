#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/PropertyValue.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// Gives a class its stable class name (the name interface files and the class registry use):
//     class Label : public View { ZORVANE_OBJECT(Label) ... };
#define ZORVANE_OBJECT(klass)                                                                                 \
  public:                                                                                                     \
    static constexpr std::string_view staticClassName() { return #klass; }                                    \
    std::string_view className() const override { return staticClassName(); }                                 \
                                                                                                              \
  private:

// The root of every toolkit object that interface files can build: a class name, a table of properties
// settable by key and a table of actions callable by name (the targets of controls, gestures and bar items).
// Each class registers its own entries in its constructor, after its base class, so a subclass may replace
// an entry of the same key.
class UIObject {
  public:
    using Action = std::function<void(UIObject& sender)>;

    UIObject() = default;
    virtual ~UIObject() = default;
    UIObject(const UIObject&) = delete;
    UIObject& operator=(const UIObject&) = delete;

    static constexpr std::string_view staticClassName() { return "UIObject"; }
    virtual std::string_view className() const { return staticClassName(); }

    // Fails with a text naming the key when the key is unknown or the value has the wrong type.
    Result<void> setProperty(std::string_view key, const std::any& value);
    // The current value, in the property's own type; none for an unknown key or a write-only property.
    std::optional<std::any> property(std::string_view key) const;
    bool hasProperty(std::string_view key) const;
    std::vector<std::string> propertyKeys() const;

    // Calls the action registered under `name` with `sender`; false when there is none.
    bool performAction(std::string_view name, UIObject& sender);
    bool respondsToAction(std::string_view name) const;

    // Outlets: named, non-owning links to other objects, connected by interface files. Fails with a text
    // naming the outlet when there is none of that name or the object is of the wrong class.
    Result<void> connectOutlet(std::string_view name, const std::shared_ptr<UIObject>& object);
    bool hasOutlet(std::string_view name) const;

  protected:
    template <class T>
    void registerProperty(std::string key, std::function<T()> getter, std::function<void(T)> setter) {
        Property property;
        if (getter) property.get = [getter] { return std::any(getter()); };
        if (setter)
            property.set = [setter](const std::any& value) {
                auto converted = PropertyCast<T>::from(value);
                if (!converted) return false;
                setter(std::move(*converted));
                return true;
            };
        properties_[std::move(key)] = std::move(property);
    }
    void registerAction(std::string name, Action action);
    // `slot` must outlive this object's outlet table (a member of the same object).
    template <class T> void registerOutlet(std::string name, std::weak_ptr<T>& slot) {
        outlets_[std::move(name)] = [&slot](const std::shared_ptr<UIObject>& object) {
            auto typed = std::dynamic_pointer_cast<T>(object);
            if (object && !typed) return false;
            slot = typed;
            return true;
        };
    }

  private:
    struct Property {
        std::function<std::any()> get;
        std::function<bool(const std::any&)> set;
    };
    std::map<std::string, Property, std::less<>> properties_;
    std::map<std::string, Action, std::less<>> actions_;
    std::map<std::string, std::function<bool(const std::shared_ptr<UIObject>&)>, std::less<>> outlets_;
};

} // namespace zorvane
