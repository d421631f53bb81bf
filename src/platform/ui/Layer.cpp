/*
 * Holds a layer's visual properties, a tree of sublayers (children owned strongly, the parent held
 * weakly) and its running animations. add records the animation, posts a start notice after its
 * begin offset and, when the end time is finite, an end callback that calls finish. Removing by
 * key or all at once cancels any pending end and posts animationDidStop with false; the destructor
 * cancels pending ends as well.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/AnimationLog.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewAnimationGroup.h"

#include <algorithm>
#include <cmath>

namespace zorvane {

Layer::Layer() {
    // Keyed sets call the same setters, so clamping and masking also apply to values set by name.
    registerProperty<double>("cornerRadius", [this] { return cornerRadius(); }, [this](double v) { setCornerRadius(v); });
    registerProperty<unsigned>("maskedCorners", [this] { return maskedCorners(); },
                               [this](unsigned v) { setMaskedCorners(v); });
    registerProperty<bool>("masksToBounds", [this] { return masksToBounds(); }, [this](bool v) { setMasksToBounds(v); });
    registerProperty<std::optional<Color>>("backgroundColor", [this] { return backgroundColor(); },
                                           [this](std::optional<Color> v) { setBackgroundColor(v); });
    registerProperty<double>("borderWidth", [this] { return borderWidth(); }, [this](double v) { setBorderWidth(v); });
    registerProperty<Color>("borderColor", [this] { return borderColor(); }, [this](Color v) { setBorderColor(v); });
    registerProperty<float>("opacity", [this] { return opacity(); }, [this](float v) { setOpacity(v); });
    registerProperty<std::optional<Color>>("shadowColor", [this] { return shadowColor(); },
                                           [this](std::optional<Color> v) { setShadowColor(v); });
    registerProperty<float>("shadowOpacity", [this] { return shadowOpacity(); }, [this](float v) { setShadowOpacity(v); });
    registerProperty<double>("shadowRadius", [this] { return shadowRadius(); }, [this](double v) { setShadowRadius(v); });
    registerProperty<Size>("shadowOffset", [this] { return shadowOffset(); }, [this](Size v) { setShadowOffset(v); });
    registerProperty<Rect>("frame", [this] { return frame(); }, [this](Rect v) { setFrame(v); });
    registerProperty<std::string>("name", [this] { return name(); }, [this](std::string v) { setName(std::move(v)); });
}

Layer::~Layer() {
    // Nothing of ours outlives us: scheduled ends are cancelled and delegates hear nothing.
    for (auto& running : running_)
        running.end.cancel();
}

void Layer::setFrame(Rect frame) {
    assertMainThread();
    frame_ = frame;
}

void Layer::setHidden(bool hidden) {
    assertMainThread();
    hidden_ = hidden;
}

void Layer::setCornerRadius(double radius) {
    assertMainThread();
    cornerRadius_ = radius;
}

void Layer::setMaskedCorners(unsigned corners) {
    assertMainThread();
    // Bits outside allCorners are dropped.
    maskedCorners_ = corners & allCorners;
}

void Layer::setMasksToBounds(bool masks) {
    assertMainThread();
    masksToBounds_ = masks;
}

void Layer::setBackgroundColor(std::optional<Color> color) {
    assertMainThread();
    backgroundColor_ = color;
}

void Layer::setBorderWidth(double width) {
    assertMainThread();
    borderWidth_ = width;
}

void Layer::setBorderColor(Color color) {
    assertMainThread();
    borderColor_ = color;
}

void Layer::setOpacity(float opacity) {
    assertMainThread();
    // Out-of-range values are clamped, so 1.5 becomes 1 and -0.2 becomes 0.
    opacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

void Layer::setTransform(const Transform3D& transform) {
    assertMainThread();
    transform_ = transform;
}

void Layer::setShadowColor(std::optional<Color> color) {
    assertMainThread();
    shadowColor_ = color;
}

void Layer::setShadowOpacity(float opacity) {
    assertMainThread();
    shadowOpacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

void Layer::setShadowRadius(double radius) {
    assertMainThread();
    shadowRadius_ = radius;
}

void Layer::setShadowOffset(Size offset) {
    assertMainThread();
    shadowOffset_ = offset;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    assertMainThread();
    // A null layer or this layer itself is ignored.
    if (!layer || layer.get() == this) return;
    // Moving within the same parent: the old entry is erased first, which shifts later positions
    // left, so a target past it drops by one. Example: [A,B,C] with A inserted at 3 gives position
    // 0, index 2, then [B,C] becomes [B,C,A].
    if (layer->superlayer().get() == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        auto position = static_cast<std::size_t>(it - sublayers_.begin());
        sublayers_.erase(it);
        if (position < index) --index;
    } else {
        // A layer from another parent is detached from it first.
        layer->removeFromSuperlayer();
    }
    // An index past the end appends.
    index = std::min(index, sublayers_.size());
    layer->superlayer_ = weak_from_this();
    sublayers_.insert(sublayers_.begin() + static_cast<long>(index), std::move(layer));
}

void Layer::removeFromSuperlayer() {
    assertMainThread();
    auto parent = superlayer();
    if (!parent) return;
    auto self = shared_from_this(); // the parent's reference may be the last one
    auto& list = parent->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superlayer_.reset();
}

void Layer::add(std::shared_ptr<Animation> animation, std::optional<std::string> key) {
    assertMainThread();
    if (!animation) return;
    // A keyed add replaces the running animation with that key, which is then reported stopped
    // with finished false.
    if (key) removeAnimation(*key);

    auto& loop = MainLoop::shared();
    if (!std::dynamic_pointer_cast<ViewPropertyAnimation>(animation)) { // view blocks log themselves
        AnimationLog::Entry entry{AnimationLog::Kind::layer, animation->duration(), animation->beginOffset()};
        entry.startUptime = loop.clock().uptime();
        // For basic animations the log entry's detail is the key path.
        if (auto basic = std::dynamic_pointer_cast<BasicAnimation>(animation)) entry.detail = basic->keyPath();
        AnimationLog::shared().record(std::move(entry));
    }

    Running running{std::move(key), animation, {}};
    // The start notice holds the animation weakly and does nothing if it is gone by then.
    std::weak_ptr<Animation> started = animation;
    loop.postAfter(animation->beginOffset(), [started] {
        auto a = started.lock();
        if (!a) return;
        if (auto delegate = a->delegate()) delegate->animationDidStart(*a);
    });
    // Example: begin offset 0.5 and active duration 2 finish at 2.5. An infinite end is never
    // scheduled, so such an animation stays until removed.
    double end = animation->beginOffset() + animation->activeDuration();
    if (std::isfinite(end)) {
        std::weak_ptr<Layer> weakSelf = weak_from_this();
        // The layer is captured weakly so a pending end does not keep it alive; the animation is
        // captured strongly so finish can still compare and report it.
        running.end = loop.postAfter(end, [weakSelf, animation] {
            if (auto self = weakSelf.lock()) self->finish(animation);
        });
    }
    running_.push_back(std::move(running));
}

void Layer::finish(const std::shared_ptr<Animation>& animation) {
    auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.animation == animation; });
    if (it == running_.end()) return;
    // An animation not removed on completion stays listed in animations() after it ends; the
    // delegate is still told it finished.
    if (animation->isRemovedOnCompletion()) running_.erase(it);
    if (auto delegate = animation->delegate()) delegate->animationDidStop(*animation, true);
}

void Layer::stopRemoved(Running running) {
    // Cancelling the end keeps finish from reporting a second stop, and posting makes the delegate
    // hear about it after the removing call returns.
    running.end.cancel();
    MainLoop::shared().post([animation = std::move(running.animation)] {
        if (auto delegate = animation->delegate()) delegate->animationDidStop(*animation, false);
    });
}

std::shared_ptr<Animation> Layer::animation(std::string_view key) const {
    // The first entry with a matching key is returned.
    for (const auto& r : running_)
        if (r.key && *r.key == key) return r.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : running_)
        if (r.key) keys.push_back(*r.key);
    return keys;
}

std::vector<std::shared_ptr<Animation>> Layer::animations() const {
    std::vector<std::shared_ptr<Animation>> list;
    for (const auto& r : running_)
        list.push_back(r.animation);
    return list;
}

void Layer::removeAnimation(std::string_view key) {
    assertMainThread();
    auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.key && *r.key == key; });
    if (it == running_.end()) return;
    Running running = std::move(*it);
    running_.erase(it);
    stopRemoved(std::move(running));
}

void Layer::removeAllAnimations() {
    assertMainThread();
    // running_ is emptied before any stop is posted, so the layer already reports no animations
    // when those callbacks run.
    auto removed = std::exchange(running_, {});
    for (auto& running : removed)
        stopRemoved(std::move(running));
}

} // namespace zorvane
