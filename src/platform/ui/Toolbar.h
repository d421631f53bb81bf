#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace zorvane {

// A bar of items (typically above a picker's keyboard). Items' custom views become subviews.
class Toolbar : public View {
    ZORVANE_OBJECT(Toolbar)
  public:
    enum class BarStyle { default_, black };
    static constexpr double standardHeight = 44;

    Toolbar();
    explicit Toolbar(Rect frame) : Toolbar() { setFrame(frame); }

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style) { barStyle_ = style; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = color; }

    // Keeps the width (the main screen's when it has none) at the standard height.
    Size sizeThatFits(Size size) const override;

  private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    BarStyle barStyle_ = BarStyle::default_;
    bool translucent_ = true;
    std::optional<Color> barTintColor_;
};

} // namespace zorvane
