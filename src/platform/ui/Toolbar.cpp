/*
 * Implements the toolbar. `setItems` swaps the item list and moves each item's custom view into
 * the bar as a subview, and `sizeThatFits` keeps the width but always answers the standard height.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/Screen.h"

namespace zorvane {

Toolbar::Toolbar() {
    registerProperty<BarStyle>("barStyle", [this] { return barStyle(); }, [this](BarStyle v) { setBarStyle(v); });
    registerProperty<bool>("isTranslucent", [this] { return isTranslucent(); }, [this](bool v) { setTranslucent(v); });
    registerProperty<std::optional<Color>>("barTintColor", [this] { return barTintColor(); },
                                           [this](std::optional<Color> v) { setBarTintColor(v); });
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // Only custom views still parented here are removed, so a view already moved elsewhere is left
    // alone. The animated flag is ignored.
    for (const auto& item : items_)
        if (auto view = item->customView(); view && view->superview().get() == this) view->removeFromSuperview();
    items_ = std::move(items);
    for (const auto& item : items_)
        if (auto view = item->customView()) addSubview(view);
    setNeedsLayout();
}

Size Toolbar::sizeThatFits(Size size) const {
    // With no proposed width, the bar takes the main screen's width.
    double width = size.width > 0 ? size.width : Screen::main().bounds().width();
    return {width, standardHeight};
}

} // namespace zorvane
