#pragma once

#include "platform/ui/UIObject.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zorvane {

// Makes toolkit objects by class name for the interface-file loader. The toolkit's own kinds (View, Label,
// Button, TableViewCell, ViewController, …) are there from the start; the widget adds its classes with
// `ClassRegistry::add<BubbleView>("BubbleView")`. A later `add` of the same name replaces the earlier one.
class ClassRegistry {
  public:
    using Factory = std::function<std::shared_ptr<UIObject>()>;
    using Factories = std::map<std::string, Factory, std::less<>>;

    template <class T> static void add(std::string className) {
        static_assert(std::is_base_of_v<UIObject, T> && std::is_default_constructible_v<T>,
                      "interface files make UIObjects with their default constructor");
        addFactory(std::move(className), [] { return std::static_pointer_cast<UIObject>(std::make_shared<T>()); });
    }
    static void addFactory(std::string className, Factory factory);
    static void remove(std::string_view className);
    static bool contains(std::string_view className);
    // Null for a class nobody added.
    static std::shared_ptr<UIObject> make(std::string_view className);

    // Every class added so far, and a way to put such a set back, so a test's additions do not outlive it.
    static Factories registrations() { return factories(); }
    static void restoreRegistrations(Factories registrations) { factories() = std::move(registrations); }

  private:
    static Factories& factories();
};

} // namespace zorvane
