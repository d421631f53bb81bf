#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/AnimationOptions.h"
#include "platform/ui/Color.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/Rect.h"
#include "platform/ui/UIObject.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class GestureRecognizer;
class Layer;
class LayoutConstraint;
class Window;

// A rectangle in the retained view tree. Always made with std::make_shared: a superview owns its subviews,
// while the superview link (and so the window) is weak. Nothing is drawn on screen; every visible property
// is readable, and `GraphicsContext::render` records what a view would draw.
//
// Geometry is kept as the platform keeps it: `bounds` (own coordinates), `center` (the superview's) and
// `transform`; `frame` is derived from them.
class View : public UIObject, public std::enable_shared_from_this<View> {
    ZORVANE_OBJECT(View)
  public:
    enum class ContentMode {
        scaleToFill, scaleAspectFit, scaleAspectFill, redraw, center, top, bottom, left, right,
        topLeft, topRight, bottomLeft, bottomRight,
    };
    enum AutoresizingMask : unsigned {
        flexibleNone = 0,
        flexibleLeftMargin = 1,
        flexibleWidth = 2,
        flexibleRightMargin = 4,
        flexibleTopMargin = 8,
        flexibleHeight = 16,
        flexibleBottomMargin = 32,
    };
    // "No natural size on this axis" in `intrinsicContentSize`.
    static constexpr double noIntrinsicMetric = -1;

    View();
    explicit View(Rect frame);
    ~View() override;

    // Geometry
    Rect frame() const;
    virtual void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);

    // Appearance (alpha, hidden and clipping live on the layer; the view reads them back from it)
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    void setHidden(bool hidden);
    virtual std::optional<Color> backgroundColor() const;
    virtual void setBackgroundColor(std::optional<Color> color);
    // Inherited from the superview when not set; system blue at the top.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    virtual void tintColorDidChange() {}
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    Layer& layer();
    const Layer& layer() const;

    int tag() const { return tag_; }
    void setTag(int tag);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask);
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);

    // Hierarchy. Subviews are ordered back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    std::shared_ptr<Window> window() const;
    // Adds on top; a view already here moves to the top, one elsewhere is taken from its old superview.
    void addSubview(std::shared_ptr<View> view);
    // Index 0 is the back; an index past the end adds on top.
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubview(std::shared_ptr<View> view, const View& below);
    void insertSubviewAbove(std::shared_ptr<View> view, const View& above);
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    void exchangeSubviews(std::size_t first, std::size_t second);
    void removeFromSuperview();
    bool isDescendant(const View& ancestor) const;
    // This view or the first descendant with `tag`, depth first in subview order.
    std::shared_ptr<View> viewWithTag(int tag);

    // Hooks for subclasses, called around every change of the tree.
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View&) {}
    virtual void willRemoveSubview(View&) {}
    // Called once after an interface file has built and connected this view (children first).
    virtual void awakeFromNib() {}

    // Layout
    // Places subviews after the constraints were solved; the default does nothing more.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Solves the constraints of the subtree, then runs `layoutSubviews` top-down where it is needed.
    void layoutIfNeeded();
    // Remakes this view's own constraints before they are solved; runs from `layoutIfNeeded` (subviews
    // first) for the views that asked with `setNeedsUpdateConstraints`. Overrides call the base.
    virtual void updateConstraints() {}
    void setNeedsUpdateConstraints() { needsUpdateConstraints_ = true; }
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    void updateConstraintsIfNeeded();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The natural size, or `noIntrinsicMetric` on an axis without one.
    virtual Size intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
    void invalidateIntrinsicContentSize() { setNeedsLayoutOfSuperview(); }
    // The smallest size the constraints of the subtree allow with `target`'s width kept and the height
    // derived from the content (cells sizing themselves). Lays the subtree out at that size on the way.
    Size systemLayoutSizeFitting(Size target);
    // Set by the window or the test; not computed from a device.
    EdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
    void setSafeAreaInsets(EdgeInsets insets);

    // Drawing
    virtual void draw(Rect rect) { (void)rect; }
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }

    // Responder chain
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder_; }
    // Resigns the first responder in this subtree; returns whether one did.
    bool endEditing(bool force);

    // Hit testing, in this view's coordinates.
    virtual bool pointInside(Point point) const;
    virtual std::shared_ptr<View> hitTest(Point point);
    Point convertToSuperview(Point point) const;
    Point convertFromSuperview(Point point) const;
    // Null `other` means the window (the root of the tree).
    Point convert(Point point, const View* to) const;
    Rect convert(Rect rect, const View* to) const;

    // Attached state: values other code keeps on this view without owning it (toasts, badges).
    void setAttached(std::string key, std::any value);
    const std::any* attached(std::string_view key) const;
    template <class T> const T* attachedAs(std::string_view key) const {
        auto value = attached(key);
        return value ? std::any_cast<T>(value) : nullptr;
    }
    void removeAttached(std::string_view key);

    // Constraints
    LayoutAnchor leadingAnchor() { return anchor(LayoutConstraint::Attribute::leading); }
    LayoutAnchor trailingAnchor() { return anchor(LayoutConstraint::Attribute::trailing); }
    LayoutAnchor leftAnchor() { return anchor(LayoutConstraint::Attribute::left); }
    LayoutAnchor rightAnchor() { return anchor(LayoutConstraint::Attribute::right); }
    LayoutAnchor topAnchor() { return anchor(LayoutConstraint::Attribute::top); }
    LayoutAnchor bottomAnchor() { return anchor(LayoutConstraint::Attribute::bottom); }
    LayoutAnchor centerXAnchor() { return anchor(LayoutConstraint::Attribute::centerX); }
    LayoutAnchor centerYAnchor() { return anchor(LayoutConstraint::Attribute::centerY); }
    LayoutAnchor widthAnchor() { return anchor(LayoutConstraint::Attribute::width); }
    LayoutAnchor heightAnchor() { return anchor(LayoutConstraint::Attribute::height); }
    // The constraints this view holds.
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    // Holds and activates the constraint here (a constraint held elsewhere moves).
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    // Gestures; the view owns its recognizers.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Animations. The block runs at once, so the end values are set when these return; the completion runs on
    // the main loop's clock at delay + duration with finished true, or false when the animations of a view the
    // block changed were removed first (`layer().removeAllAnimations()`). Every call is in `AnimationLog`.
    static void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                  AnimationOptions options, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = {});
    static void transition(View& view, double duration, AnimationOptions options,
                           const std::function<void()>& animations, std::function<void(bool finished)> completion = {});
    // Changes made in `block` are not animated, even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& block);

  protected:
    // The layer made for this view on first use; a view wanting a gradient layer returns one here.
    virtual std::shared_ptr<Layer> makeLayer() const;
    // Tells a running animation block that `keyPath` of this view changed.
    void noteAnimatableChange(const char* keyPath);
    void setNeedsLayoutOfSuperview();

  private:
    friend class LayoutConstraint;
    friend class LayoutSolver;
    friend class Window;

    LayoutAnchor anchor(LayoutConstraint::Attribute attribute) { return {weak_from_this(), attribute}; }
    void sizeDidChange(Size oldSize);
    void resizeSubviewsWithOldSize(Size oldSize);
    void layoutPass();
    void detachFromSuperview();
    void notifyWillMoveToWindow(Window* window);
    void notifyDidMoveToWindow();
    void registerViewProperties();

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    std::optional<Color> tintColor_;
    ContentMode contentMode_ = ContentMode::scaleToFill;
    mutable std::shared_ptr<Layer> layer_;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    unsigned autoresizingMask_ = flexibleNone;
    bool translatesAutoresizingMask_ = true;
    bool needsLayout_ = true;
    bool needsUpdateConstraints_ = false;
    bool needsDisplay_ = true;
    bool firstResponder_ = false;
    EdgeInsets safeAreaInsets_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<View> superview_;
    std::map<std::string, std::any, std::less<>> attached_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
};

} // namespace zorvane
