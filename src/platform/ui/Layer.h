#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/UIObject.h"
#include "platform/runloop/ScheduledWork.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class Image;

// The styling of a view (every view has one) or a free-standing drawing layer such as a gradient. Layers own
// their sublayers; the superlayer link is weak. A view's subviews are not its layer's sublayers: sublayers are
// only the layers added here (gradients, shapes), drawn behind the view's subviews.
class Layer : public UIObject, public std::enable_shared_from_this<Layer> {
    ZORVANE_OBJECT(Layer)
  public:
    // Which corners `cornerRadius` rounds (bits of `maskedCorners`).
    enum Corner : unsigned {
        minXMinYCorner = 1,
        maxXMinYCorner = 2,
        minXMaxYCorner = 4,
        maxXMaxYCorner = 8,
        allCorners = 15,
    };

    Layer();
    ~Layer() override;

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return {{0, 0}, frame_.size}; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    unsigned maskedCorners() const { return maskedCorners_; }
    void setMaskedCorners(unsigned corners);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color);
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    const Transform3D& transform() const { return transform_; }
    void setTransform(const Transform3D& transform);
    std::shared_ptr<const Image> contents() const { return contents_; }
    void setContents(std::shared_ptr<const Image> image) { contents_ = std::move(image); }

    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float opacity);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    const std::optional<BezierPath>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<BezierPath> path) { shadowPath_ = std::move(path); }

    // Sublayers, back to front.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    void addSublayer(std::shared_ptr<Layer> layer);
    // Index 0 is the back; an index past the end appends.
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void removeFromSuperlayer();

    // Adds an animation; one with the same key is removed first (its delegate hears finished false).
    // It runs from `beginOffset` to its end on the main loop's clock and is then removed.
    void add(std::shared_ptr<Animation> animation, std::optional<std::string> key = std::nullopt);
    std::shared_ptr<Animation> animation(std::string_view key) const;
    std::vector<std::string> animationKeys() const;
    // Every animation still running, keyed or not, in the order added.
    std::vector<std::shared_ptr<Animation>> animations() const;
    // Removed animations tell their delegates `finished` false on the next turn of the main loop.
    void removeAnimation(std::string_view key);
    void removeAllAnimations();

    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }

  private:
    struct Running {
        std::optional<std::string> key;
        std::shared_ptr<Animation> animation;
        ScheduledWork end;
    };

    void finish(const std::shared_ptr<Animation>& animation);
    static void stopRemoved(Running running);

    Rect frame_;
    bool hidden_ = false;
    std::string name_;
    double cornerRadius_ = 0;
    unsigned maskedCorners_ = allCorners;
    bool masksToBounds_ = false;
    std::optional<Color> backgroundColor_;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    float opacity_ = 1;
    Transform3D transform_;
    std::shared_ptr<const Image> contents_;
    std::optional<Color> shadowColor_ = Color::black();
    float shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    Size shadowOffset_{0, -3};
    std::optional<BezierPath> shadowPath_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::weak_ptr<Layer> superlayer_;
    std::vector<Running> running_;
    bool needsDisplay_ = false;
};

} // namespace zorvane
