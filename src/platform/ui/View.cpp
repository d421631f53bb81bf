/*
 * Implements the base view. Geometry is held as bounds size, center and an affine transform, and
 * the frame is derived from them. Appearance lives on a layer made on first use. The file also
 * runs the subview tree and its move notifications, autoresizing, the constraint and layout
 * passes, first-responder handoff through the window, hit testing, coordinate conversion, and
 * animation calls that hand off to ViewAnimationGroup. Setters of animatable values call
 * `noteAnimatableChange` before storing, so an open animation group learns which key changed. Most
 * setters assert the main thread.
 */
#include "platform/ui/View.h"

#include "platform/ui/AnimationLog.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutSolver.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewAnimationGroup.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace zorvane {

// Registering here, before any subclass constructor body, lets a subclass register the same key
// again and replace the entry.
View::View() { registerViewProperties(); }

View::View(Rect frame) : View() { setFrame(frame); }

View::~View() = default;

void View::registerViewProperties() {
    // Every key reads and writes through the public accessors, so a write from an interface file
    // gets the same notifications as one from code.
    registerProperty<Rect>("frame", [this] { return frame(); }, [this](Rect v) { setFrame(v); });
    registerProperty<Rect>("bounds", [this] { return bounds(); }, [this](Rect v) { setBounds(v); });
    registerProperty<Point>("center", [this] { return center(); }, [this](Point v) { setCenter(v); });
    registerProperty<double>("alpha", [this] { return alpha(); }, [this](double v) { setAlpha(v); });
    registerProperty<bool>("isHidden", [this] { return isHidden(); }, [this](bool v) { setHidden(v); });
    registerProperty<std::optional<Color>>("backgroundColor", [this] { return backgroundColor(); },
                                           [this](std::optional<Color> v) { setBackgroundColor(v); });
    registerProperty<std::optional<Color>>("tintColor", [this] { return std::optional<Color>(tintColor()); },
                                           [this](std::optional<Color> v) { setTintColor(v); });
    registerProperty<int>("tag", [this] { return tag(); }, [this](int v) { setTag(v); });
    registerProperty<bool>("isUserInteractionEnabled", [this] { return isUserInteractionEnabled(); },
                           [this](bool v) { setUserInteractionEnabled(v); });
    registerProperty<bool>("isExclusiveTouch", [this] { return isExclusiveTouch(); },
                           [this](bool v) { setExclusiveTouch(v); });
    registerProperty<bool>("clipsToBounds", [this] { return clipsToBounds(); }, [this](bool v) { setClipsToBounds(v); });
    registerProperty<ContentMode>("contentMode", [this] { return contentMode(); },
                                  [this](ContentMode v) { setContentMode(v); });
    registerProperty<unsigned>("autoresizingMask", [this] { return autoresizingMask(); },
                               [this](unsigned v) { setAutoresizingMask(v); });
    registerProperty<bool>("translatesAutoresizingMaskIntoConstraints",
                           [this] { return translatesAutoresizingMaskIntoConstraints(); },
                           [this](bool v) { setTranslatesAutoresizingMaskIntoConstraints(v); });
    // Layer styling as interface files write it (runtime attributes on "layer.").
    registerProperty<double>("layer.cornerRadius", [this] { return layer().cornerRadius(); },
                             [this](double v) { layer().setCornerRadius(v); });
    // Reading any layer key creates the layer if it does not exist yet, because `layer()` makes it
    // on demand.
    registerProperty<unsigned>("layer.maskedCorners", [this] { return layer().maskedCorners(); },
                               [this](unsigned v) { layer().setMaskedCorners(v); });
    registerProperty<bool>("layer.masksToBounds", [this] { return layer().masksToBounds(); },
                           [this](bool v) { layer().setMasksToBounds(v); });
    registerProperty<double>("layer.borderWidth", [this] { return layer().borderWidth(); },
                             [this](double v) { layer().setBorderWidth(v); });
    registerProperty<Color>("layer.borderColor", [this] { return layer().borderColor(); },
                            [this](Color v) { layer().setBorderColor(v); });
    registerProperty<std::optional<Color>>("layer.shadowColor", [this] { return layer().shadowColor(); },
                                           [this](std::optional<Color> v) { layer().setShadowColor(v); });
    registerProperty<float>("layer.shadowOpacity", [this] { return layer().shadowOpacity(); },
                            [this](float v) { layer().setShadowOpacity(v); });
    registerProperty<double>("layer.shadowRadius", [this] { return layer().shadowRadius(); },
                             [this](double v) { layer().setShadowRadius(v); });
    registerProperty<Size>("layer.shadowOffset", [this] { return layer().shadowOffset(); },
                           [this](Size v) { layer().setShadowOffset(v); });
}

// Geometry

Rect View::frame() const {
    // The bounds size is centred on the origin, passed through the transform, then moved to the
    // center; the bounds origin plays no part. E.g. bounds 100x50, center (60, 40), identity: the
    // frame is {10, 15, 100, 50}.
    Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
    Rect r = transform_.isIdentity() ? local : transform_.apply(local);
    return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(Rect frame) {
    assertMainThread();
    Size old = bounds_.size;
    Point oldCenter = center_;
    // The frame's origin is never stored: only the center and size are kept, and the bounds origin
    // is left unchanged.
    center_ = frame.center();
    bounds_.size = frame.size;
    // Changes are noted before `sizeDidChange` runs, so an animation group records position and
    // bounds.
    if (center_ != oldCenter) noteAnimatableChange("position");
    if (old != frame.size) noteAnimatableChange("bounds");
    // The layer gets the frame derived again from the updated center and size.
    if (layer_) layer_->setFrame(this->frame());
    sizeDidChange(old);
}

void View::setBounds(Rect bounds) {
    assertMainThread();
    Size old = bounds_.size;
    // The whole rect is compared, so a change to the origin alone is noted as a bounds change, but
    // `sizeDidChange` reacts only to size.
    if (bounds != bounds_) noteAnimatableChange("bounds");
    bounds_ = bounds;
    if (layer_) layer_->setFrame(frame());
    sizeDidChange(old);
}

void View::setCenter(Point center) {
    assertMainThread();
    if (center != center_) noteAnimatableChange("position");
    center_ = center;
    if (layer_) layer_->setFrame(frame());
}

void View::setTransform(const AffineTransform& transform) {
    assertMainThread();
    if (transform != transform_) noteAnimatableChange("transform");
    transform_ = transform;
    if (layer_) {
        // The layer gets both the transform and a new frame, because the frame depends on the
        // transform.
        layer_->setTransform(Transform3D::fromAffine(transform));
        layer_->setFrame(frame());
    }
}

void View::sizeDidChange(Size oldSize) {
    // A move without a resize leaves layout and subviews alone.
    if (oldSize == bounds_.size) return;
    setNeedsLayout();
    resizeSubviewsWithOldSize(oldSize);
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    // Autoresizing: each flexible part of an axis takes a share of the change in proportion to its length
    // (equal shares when the flexible parts have no length).
    auto resize = [](double start, double length, double oldTotal, double newTotal, bool flexStart, bool flexLength,
                     bool flexEnd) {
        // E.g. the width goes from 300 to 400, and a subview at x 50, width 100 has a flexible
        // width and right margin. Its end is 150, the parts are {0, 100, 150} and the sum is 250.
        // The width gains 100·100/250 = 40 and x gains nothing.
        double delta = newTotal - oldTotal;
        double end = oldTotal - start - length;
        double parts[] = {flexStart ? start : 0, flexLength ? length : 0, flexEnd ? end : 0};
        int count = flexStart + flexLength + flexEnd;
        double sum = parts[0] + parts[1] + parts[2];
        // With no flexible part, the subview keeps its place and size.
        if (count == 0) return std::pair{start, length};
        auto share = [&](int i, bool flexible) {
            if (!flexible) return 0.0;
            // When every flexible part has zero length, the change is split equally among them.
            return sum > 0 ? delta * parts[i] / sum : delta / count;
        };
        return std::pair{start + share(0, flexStart), length + share(1, flexLength)};
    };
    // The loop runs over a copy, so changes to `subviews_` during a child's `setFrame` cannot
    // invalidate it.
    for (const auto& sub : std::vector(subviews_)) {
        unsigned m = sub->autoresizingMask_;
        // Only subviews that translate their mask and have at least one flexible bit are resized.
        if (!sub->translatesAutoresizingMask_ || m == flexibleNone) continue;
        Rect f = sub->frame();
        auto [x, w] = resize(f.minX(), f.width(), oldSize.width, bounds_.width(), m & flexibleLeftMargin,
                             m & flexibleWidth, m & flexibleRightMargin);
        auto [y, h] = resize(f.minY(), f.height(), oldSize.height, bounds_.height(), m & flexibleTopMargin,
                             m & flexibleHeight, m & flexibleBottomMargin);
        sub->setFrame({x, y, w, h});
    }
}

// Appearance

std::shared_ptr<Layer> View::makeLayer() const { return std::make_shared<Layer>(); }

Layer& View::layer() {
    if (!layer_) {
        // The layer comes from the virtual `makeLayer`, so subclasses choose its type, and it
        // starts with the current frame.
        layer_ = makeLayer();
        layer_->setFrame(frame());
    }
    return *layer_;
}

// The const overload also creates the layer when needed, by casting away const.
const Layer& View::layer() const { return const_cast<View*>(this)->layer(); }

// Getters such as this one avoid `layer()`: with no layer they report defaults (opaque, visible,
// no background, no clipping).
double View::alpha() const { return layer_ ? layer_->opacity() : 1.0; }

void View::setAlpha(double alpha) {
    assertMainThread();
    // Any alpha write creates the layer, even one that matches the default.
    if (alpha != this->alpha()) noteAnimatableChange("opacity");
    layer().setOpacity(static_cast<float>(alpha));
}

bool View::isHidden() const { return layer_ && layer_->isHidden(); }

void View::setHidden(bool hidden) {
    assertMainThread();
    // Setting the same value returns early, so the superview is not marked for layout.
    if (hidden == isHidden()) return;
    layer().setHidden(hidden);
    if (auto parent = superview()) parent->setNeedsLayout(); // stacks close the gap
}

std::optional<Color> View::backgroundColor() const { return layer_ ? layer_->backgroundColor() : std::nullopt; }

void View::setBackgroundColor(std::optional<Color> color) {
    assertMainThread();
    if (color != backgroundColor()) noteAnimatableChange("backgroundColor");
    layer().setBackgroundColor(color);
}

Color View::tintColor() const {
    // An unset tint is inherited up the superview chain, ending in system blue at the root.
    if (tintColor_) return *tintColor_;
    if (auto parent = superview()) return parent->tintColor();
    return Color::systemBlue();
}

void View::setTintColor(std::optional<Color> color) {
    assertMainThread();
    tintColor_ = color;
    // Notifies this view, then walks down but skips subviews with their own tint, since their
    // colour does not change.
    std::function<void(View&)> notify = [&](View& v) {
        v.tintColorDidChange();
        for (const auto& sub : v.subviews_)
            if (!sub->tintColor_) notify(*sub);
    };
    notify(*this);
}

bool View::clipsToBounds() const { return layer_ && layer_->masksToBounds(); }

void View::setClipsToBounds(bool clips) {
    assertMainThread();
    layer().setMasksToBounds(clips);
}

void View::setContentMode(ContentMode mode) {
    assertMainThread();
    contentMode_ = mode;
    setNeedsDisplay();
}

void View::setTag(int tag) {
    assertMainThread();
    tag_ = tag;
}

void View::setUserInteractionEnabled(bool enabled) {
    assertMainThread();
    userInteractionEnabled_ = enabled;
}

void View::setExclusiveTouch(bool exclusive) {
    assertMainThread();
    exclusiveTouch_ = exclusive;
}

void View::setAutoresizingMask(unsigned mask) {
    assertMainThread();
    autoresizingMask_ = mask;
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    assertMainThread();
    translatesAutoresizingMask_ = translates;
    // Marks both this view and its superview for layout.
    setNeedsLayoutOfSuperview();
}

// Hierarchy

std::shared_ptr<Window> View::window() const {
    // Climbs to the root. The view is in a window only when that root is a Window, which is then
    // shared through `shared_from_this`.
    const View* top = this;
    while (auto parent = top->superview_.lock())
        top = parent.get();
    auto* window = dynamic_cast<const Window*>(top);
    return window ? std::static_pointer_cast<Window>(const_cast<Window*>(window)->shared_from_this()) : nullptr;
}

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    assertMainThread();
    // A null view, the view itself or one of its ancestors is ignored; adding it would form a
    // cycle.
    if (!view || view.get() == this || isDescendant(*view)) return; // a view cannot contain its ancestor
    // Re-adding a child only reorders it, without move callbacks. E.g. with [A, B, C], adding A at
    // 3 takes A out of slot 0, lowers the index to 2 and gives [B, C, A].
    if (view->superview().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        auto position = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (position < index) --index;
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), std::move(view));
        return;
    }
    auto oldWindow = view->window();
    auto newWindow = window();
    // Window notifications go only when the window actually changes. Both "will move" calls come
    // before the old parent lets go.
    bool windowChanges = oldWindow != newWindow;
    view->willMoveToSuperview(this);
    if (windowChanges) view->notifyWillMoveToWindow(newWindow.get());
    if (view->superview()) {
        // Editing ends before the view leaves its old window, so a first responder in the subtree
        // resigns while still attached to it.
        if (windowChanges) view->endEditing(true);
        view->detachFromSuperview();
    }
    index = std::min(index, subviews_.size());
    // The parent link is set before the "did move" calls, so they see the new hierarchy.
    // didMoveToSuperview comes first, then didMoveToWindow, then the parent's didAddSubview.
    view->superview_ = weak_from_this();
    subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
    view->didMoveToSuperview();
    if (windowChanges) view->notifyDidMoveToWindow();
    didAddSubview(*view);
    setNeedsLayout();
}

// If `below` is not a subview, the index is the end, so the view goes on top.
void View::insertSubview(std::shared_ptr<View> view, const View& below) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == &below; });
    insertSubview(std::move(view), static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View& above) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == &above; });
    // A missing `above` also appends.
    insertSubview(std::move(view), it == subviews_.end() ? subviews_.size()
                                                         : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View& view) {
    // Re-adding at the end takes the reorder path; a view with another parent is ignored.
    if (view.superview().get() == this) addSubview(const_cast<View&>(view).shared_from_this());
}

void View::sendSubviewToBack(const View& view) {
    if (view.superview().get() == this) insertSubview(const_cast<View&>(view).shared_from_this(), 0);
}

void View::exchangeSubviews(std::size_t first, std::size_t second) {
    assertMainThread();
    // Out-of-range indices do nothing; unlike inserts, no layout is marked.
    if (first < subviews_.size() && second < subviews_.size()) std::swap(subviews_[first], subviews_[second]);
}

void View::detachFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    auto self = shared_from_this(); // the parent's reference may be the last one
    parent->willRemoveSubview(*this);
    // Constraints that tie this subtree to views it is leaving go with it.
    for (auto holder = parent; holder; holder = holder->superview()) {
        // Each holder from the parent up to the root is scanned. A constraint is deactivated and
        // dropped when either item is this view or inside it. Constraints held inside the leaving
        // subtree stay with it.
        auto& list = holder->constraints_;
        for (auto it = list.begin(); it != list.end();) {
            auto a = (*it)->firstItem(), b = (*it)->secondItem();
            bool inside = (a && (a.get() == this || a->isDescendant(*this))) ||
                          (b && (b.get() == this || b->isDescendant(*this)));
            if (inside) {
                (*it)->active_ = false;
                (*it)->holder_.reset();
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto& siblings = parent->subviews_;
    // The erase may release the parent's reference; `self` keeps this view alive through the rest
    // of the method.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    superview_.reset();
    parent->setNeedsLayout();
}

void View::removeFromSuperview() {
    assertMainThread();
    // A view without a parent does nothing and sends no callbacks.
    if (!superview()) return;
    auto self = shared_from_this();
    auto oldWindow = window();
    // The order is: end editing, willMoveToSuperview(null), willMoveToWindow(null), detach,
    // didMoveToSuperview, didMoveToWindow. The window steps run only if the view was in a window.
    if (oldWindow) endEditing(true);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(nullptr);
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow) notifyDidMoveToWindow();
}

void View::notifyWillMoveToWindow(Window* window) {
    willMoveToWindow(window);
    // Parents hear before children. The recursion walks a copy, so a callback that changes the
    // tree cannot invalidate it.
    for (const auto& sub : std::vector(subviews_))
        sub->notifyWillMoveToWindow(window);
}

void View::notifyDidMoveToWindow() {
    didMoveToWindow();
    for (const auto& sub : std::vector(subviews_))
        sub->notifyDidMoveToWindow();
}

// Only ancestors strictly above count, so a view is not its own descendant.
bool View::isDescendant(const View& ancestor) const {
    for (auto v = superview(); v; v = v->superview())
        if (v.get() == &ancestor) return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Depth-first, this view first and then the subviews in order; the first match wins.
    if (tag_ == tag) return shared_from_this();
    for (const auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// Layout

void View::setNeedsLayout() {
    assertMainThread();
    needsLayout_ = true;
}

void View::setNeedsLayoutOfSuperview() {
    setNeedsLayout();
    if (auto parent = superview()) parent->setNeedsLayout();
}

void View::layoutIfNeeded() {
    assertMainThread();
    // Constraints are updated bottom-up, then the solver sets frames, then flagged views run
    // `layoutSubviews` top-down.
    updateConstraintsIfNeeded();
    LayoutSolver::solve(*this);
    layoutPass();
}

void View::updateConstraintsIfNeeded() {
    // Children update before their parent; each view runs `updateConstraints` only when flagged.
    for (const auto& sub : std::vector(subviews_))
        sub->updateConstraintsIfNeeded();
    if (!needsUpdateConstraints_) return;
    needsUpdateConstraints_ = false;
    updateConstraints();
}

void View::layoutPass() {
    if (needsLayout_) {
        // The flag is cleared before `layoutSubviews`, so a `setNeedsLayout` from inside it stays
        // set for the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    for (const auto& sub : std::vector(subviews_))
        sub->layoutPass();
}

// The base answer is the current size; the proposal is ignored.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Rect f = frame();
    // Keeps the origin and takes the size `sizeThatFits` gives for the current size.
    setFrame({f.origin, sizeThatFits(f.size)});
}

Size View::systemLayoutSizeFitting(Size target) { return LayoutSolver::fit(*this, target); }

void View::setSafeAreaInsets(EdgeInsets insets) {
    assertMainThread();
    safeAreaInsets_ = insets;
    setNeedsLayout();
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    // Passed to the layer only when it already exists; no layer is created for this.
    if (layer_) layer_->setNeedsDisplay();
}

// Responder chain

bool View::becomeFirstResponder() {
    assertMainThread();
    if (!canBecomeFirstResponder()) return false;
    // A view already first responder returns true without going through the window again.
    if (firstResponder_) return true;
    if (auto w = window()) {
        auto current = w->firstResponder();
        // In a window, the current first responder must resign first; if it refuses, nothing
        // changes. Outside a window, only this view's flag is set.
        if (current && current.get() != this && !current->resignFirstResponder()) return false;
        w->firstResponder_ = weak_from_this();
    }
    firstResponder_ = true;
    return true;
}

bool View::resignFirstResponder() {
    assertMainThread();
    if (!firstResponder_) return true;
    firstResponder_ = false;
    // The window's link is cleared only if it still points at this view.
    if (auto w = window(); w && w->firstResponder_.lock().get() == this) w->firstResponder_.reset();
    return true;
}

bool View::endEditing(bool force) {
    (void)force; // nothing here refuses to resign
    // Resigns the first responder found first in depth-first order, this view before its subviews.
    // The result says whether one was found.
    if (firstResponder_) return resignFirstResponder();
    for (const auto& sub : std::vector(subviews_))
        if (sub->endEditing(force)) return true;
    return false;
}

// Hit testing

bool View::pointInside(Point point) const { return bounds_.contains(point); }

std::shared_ptr<View> View::hitTest(Point point) {
    // Hidden, non-interactive, nearly transparent (alpha under 0.01) or outside the bounds:
    // nothing here is hit.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point)) return nullptr;
    // Subviews are tried from last to first, so the frontmost wins. When none is hit, the view
    // itself is.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;
        if (auto hit = sub->hitTest(sub->convertFromSuperview(point))) return hit;
    }
    return shared_from_this();
}

Point View::convertToSuperview(Point p) const {
    // The bounds centre is the transform's origin: subtract it, apply the transform, add the
    // center. E.g. bounds {0, 0, 100, 50}, center (60, 40), identity: (0, 0) maps to (10, 15).
    Point local{p.x - bounds_.midX(), p.y - bounds_.midY()};
    return transform_.apply(local) + center_;
}

Point View::convertFromSuperview(Point p) const {
    // The reverse of `convertToSuperview`, using the inverted transform.
    Point local = transform_.inverted().apply(p - center_);
    return {local.x + bounds_.midX(), local.y + bounds_.midY()};
}

Point View::convert(Point point, const View* to) const {
    // Converts up to the root's coordinates, then down through the ancestors of `to`. A null `to`
    // means the root's coordinates.
    for (const View* v = this; v->superview(); v = v->superview().get())
        point = v->convertToSuperview(point);
    if (!to) return point;
    std::vector<const View*> chain;
    for (const View* v = to; v->superview(); v = v->superview().get())
        chain.push_back(v);
    // The chain was gathered from `to` upward, so it is walked in reverse, from the topmost
    // ancestor down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = (*it)->convertFromSuperview(point);
    return point;
}

Rect View::convert(Rect rect, const View* to) const {
    // Two opposite corners are converted and then ordered, so a flipped axis still gives a
    // positive width and height.
    Point a = convert(rect.origin, to), b = convert(Point{rect.maxX(), rect.maxY()}, to);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Attached state

void View::setAttached(std::string key, std::any value) { attached_[std::move(key)] = std::move(value); }

const std::any* View::attached(std::string_view key) const {
    auto it = attached_.find(key);
    // A missing key gives null.
    return it == attached_.end() ? nullptr : &it->second;
}

void View::removeAttached(std::string_view key) {
    if (auto it = attached_.find(key); it != attached_.end()) attached_.erase(it);
}

// Constraints

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
    assertMainThread();
    if (!constraint) return;
    // Adding to a different holder moves the constraint, and the old holder drops it first. Adding
    // to the same holder again does not duplicate it but does reactivate it.
    auto holder = constraint->holder();
    if (holder.get() != this) {
        if (holder) holder->removeConstraint(constraint);
        constraints_.push_back(constraint);
    }
    constraint->holder_ = weak_from_this();
    constraint->active_ = true;
    setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        addConstraint(c);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
    assertMainThread();
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    // A constraint this view does not hold is ignored, and its state stays as it was.
    if (it == constraints_.end()) return;
    constraints_.erase(it);
    constraint->active_ = false;
    constraint->holder_.reset();
    setNeedsLayout();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        removeConstraint(c);
}

// Gestures

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    assertMainThread();
    if (!recognizer) return;
    // A recognizer on another view is taken from it first; adding one already here changes
    // nothing.
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(*recognizer);
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) != gestureRecognizers_.end())
        return;
    recognizer->view_ = weak_from_this();
    gestureRecognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
    assertMainThread();
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [&](const auto& r) { return r.get() == &recognizer; });
    // The recognizer's view link is cleared before the list drops its reference.
    if (it == gestureRecognizers_.end()) return;
    (*it)->view_.reset();
    gestureRecognizers_.erase(it);
}

// Animations

void View::noteAnimatableChange(const char* keyPath) {
    // A change is recorded only while an animation group is open; otherwise this does nothing.
    if (auto* group = ViewAnimationGroup::current()) group->touch(*this, keyPath);
}

void View::animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    AnimationLog::Entry entry{AnimationLog::Kind::animate, duration, delay, options};
    // Each animation call builds a log entry with its kind and timing and hands the block to
    // `ViewAnimationGroup::run`.
    ViewAnimationGroup::run(std::move(entry), animations, std::move(completion), nullptr);
}

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOption::none, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double damping, double velocity, AnimationOptions options,
                             const std::function<void()>& animations, std::function<void(bool)> completion) {
    AnimationLog::Entry entry{AnimationLog::Kind::spring, duration, delay, options, damping, velocity};
    ViewAnimationGroup::run(std::move(entry), animations, std::move(completion), nullptr);
}

void View::transition(View& view, double duration, AnimationOptions options, const std::function<void()>& animations,
                      std::function<void(bool)> completion) {
    AnimationLog::Entry entry{AnimationLog::Kind::transition, duration, 0, options};
    // Only transitions name a view; the entry records its class name as the detail.
    entry.detail = std::string(view.className());
    ViewAnimationGroup::run(std::move(entry), animations, std::move(completion), &view);
}

void View::performWithoutAnimation(const std::function<void()>& block) { ViewAnimationGroup::runWithoutAnimation(block); }

} // namespace zorvane
