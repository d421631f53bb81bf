#pragma once

#include "platform/ui/AnimationDelegate.h"

#include <limits>
#include <memory>

namespace zorvane {

// An animation added to a layer. Nothing is interpolated: the model values are what they are set to, and the
// animation only occupies time on the main loop's clock, from `beginOffset` to `beginOffset + duration *
// repeatCount`, after which the layer removes it and tells the delegate.
class Animation {
  public:
    static constexpr double repeatForever = std::numeric_limits<double>::infinity();

    virtual ~Animation() = default;

    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    // Seconds after being added before the animation starts.
    double beginOffset() const { return beginOffset_; }
    void setBeginOffset(double seconds) { beginOffset_ = seconds; }
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double count) { repeatCount_ = count; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }

    // Held weakly, as every delegate here.
    std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { delegate_ = std::move(delegate); }

    // How long it occupies the clock; infinite when it repeats forever.
    double activeDuration() const { return duration_ * (repeatCount_ > 0 ? repeatCount_ : 1.0); }

  private:
    double duration_ = 0.25;
    double beginOffset_ = 0;
    double repeatCount_ = 0;
    bool removedOnCompletion_ = true;
    std::weak_ptr<AnimationDelegate> delegate_;
};

} // namespace zorvane
