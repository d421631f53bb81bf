#pragma once

namespace zorvane {

class Animation;

// Told when a layer animation starts and stops; `finished` is false when it was removed before its end.
class AnimationDelegate {
  public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool finished) { (void)finished; }
};

} // namespace zorvane
