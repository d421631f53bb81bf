/*
 * A bar item that carries a title, a system item or a custom view, with flexible and fixed spaces
 * built from system items. Every constructor registers the same keyed properties, so any kind of
 * item can be read and set by name. `simulateTap` stands in for a person's tap: it sends the
 * action to the weakly held target, then calls the handler.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/View.h"

namespace zorvane {

BarButtonItem::BarButtonItem() { registerItemProperties(); }

BarButtonItem::BarButtonItem(std::optional<std::string> title, Style style, std::weak_ptr<UIObject> target,
                             std::string action)
    : title_(std::move(title)), style_(style), target_(std::move(target)), action_(std::move(action)) {
    registerItemProperties();
}

BarButtonItem::BarButtonItem(SystemItem item, std::weak_ptr<UIObject> target, std::string action)
    : systemItem_(item), target_(std::move(target)), action_(std::move(action)) {
    registerItemProperties();
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {
    registerItemProperties();
}

void BarButtonItem::registerItemProperties() {
    registerProperty<std::optional<std::string>>("title", [this] { return title(); },
                                                 [this](std::optional<std::string> v) { setTitle(std::move(v)); });
    registerProperty<Style>("style", [this] { return style(); }, [this](Style v) { setStyle(v); });
    registerProperty<double>("width", [this] { return width(); }, [this](double v) { setWidth(v); });
    registerProperty<bool>("isEnabled", [this] { return isEnabled(); }, [this](bool v) { setEnabled(v); });
    registerProperty<std::optional<Color>>("tintColor", [this] { return tintColor(); },
                                           [this](std::optional<Color> v) { setTintColor(v); });
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    // Space items get no target and an empty action, so they never send an action.
    return std::make_shared<BarButtonItem>(SystemItem::flexibleSpace, std::weak_ptr<UIObject>{}, std::string{});
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>(SystemItem::fixedSpace, std::weak_ptr<UIObject>{}, std::string{});
    // The width is set after construction because the system-item constructor takes none.
    item->setWidth(width);
    return item;
}

bool BarButtonItem::simulateTap() {
    // A disabled item or a space does nothing and reports false.
    if (!enabled_ || isSpace()) return false;
    // The target is held weakly: once it is gone the action is skipped, yet the handler still runs
    // and the tap still counts.
    if (auto target = target_.lock(); target && !action_.empty()) target->performAction(action_, *this);
    // Runs after the target's action, so a single tap can trigger both.
    if (handler_) handler_(*this);
    return true;
}

} // namespace zorvane
