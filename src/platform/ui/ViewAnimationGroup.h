#pragma once

#include "platform/ui/AnimationLog.h"
#include "platform/ui/BasicAnimation.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace zorvane {

class Layer;
class View;

// The animation a view's animatable setter adds to its layer while an animation block runs. Its own type, so
// the animation log shows the block once rather than once per property.
class ViewPropertyAnimation final : public BasicAnimation {
  public:
    using BasicAnimation::BasicAnimation;
};

// One `View::animate...` call: the views its block changed each get a property animation on their layer;
// the completion runs when the last of them ends (finished unless one was removed), or at delay + duration
// when the block changed nothing.
class ViewAnimationGroup final : public AnimationDelegate, public std::enable_shared_from_this<ViewAnimationGroup> {
  public:
    ViewAnimationGroup(double duration, double delay) : duration_(duration), delay_(delay) {}

    static void run(AnimationLog::Entry entry, const std::function<void()>& animations,
                    std::function<void(bool)> completion, View* transitionView);
    static void runWithoutAnimation(const std::function<void()>& block);
    // The block being run, or null outside a block or inside `performWithoutAnimation`.
    static ViewAnimationGroup* current();
    // True inside `performWithoutAnimation` (and not in an animation block opened within it).
    static bool isSuppressed();

    // Called by the animatable setters of `view` while this group's block runs.
    void touch(View& view, const char* keyPath);

    void animationDidStop(Animation&, bool finished) override;

  private:
    void complete();

    double duration_;
    double delay_;
    std::function<void(bool)> completion_;
    int pending_ = 0;
    bool allFinished_ = true;
    std::shared_ptr<ViewAnimationGroup> keepAlive_;
    std::set<std::pair<const Layer*, std::string>> touched_;
};

} // namespace zorvane
