#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/UIObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

class Image;
class View;

// An item of a toolbar or navigation bar: a title, an image, a custom view or a space. Tapping it calls the
// action by name on its target, held weakly.
class BarButtonItem : public UIObject {
    ZORVANE_OBJECT(BarButtonItem)
  public:
    enum class Style { plain, done };
    enum class SystemItem { none, done, cancel, edit, save, add, flexibleSpace, fixedSpace, close };

    BarButtonItem();
    BarButtonItem(std::optional<std::string> title, Style style, std::weak_ptr<UIObject> target, std::string action);
    BarButtonItem(SystemItem item, std::weak_ptr<UIObject> target, std::string action);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    SystemItem systemItem() const { return systemItem_; }
    bool isSpace() const { return systemItem_ == SystemItem::flexibleSpace || systemItem_ == SystemItem::fixedSpace; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }
    std::shared_ptr<const Image> image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = color; }

    std::shared_ptr<UIObject> target() const { return target_.lock(); }
    void setTarget(std::weak_ptr<UIObject> target) { target_ = std::move(target); }
    const std::string& action() const { return action_; }
    void setAction(std::string action) { action_ = std::move(action); }
    // A closure run on a tap, after the target's action.
    void setHandler(std::function<void(BarButtonItem&)> handler) { handler_ = std::move(handler); }

    // A person taps the item; false when it is disabled or a space.
    bool simulateTap();

  private:
    void registerItemProperties();

    SystemItem systemItem_ = SystemItem::none;
    std::optional<std::string> title_;
    Style style_ = Style::plain;
    std::shared_ptr<const Image> image_;
    std::shared_ptr<View> customView_;
    double width_ = 0;
    bool enabled_ = true;
    std::optional<Color> tintColor_;
    std::weak_ptr<UIObject> target_;
    std::string action_;
    std::function<void(BarButtonItem&)> handler_;
};

} // namespace zorvane
