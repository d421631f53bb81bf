/*
 * Holds one animated property's key path and its type-erased from and to values, on top of the
 * timing and delegate that Animation already keeps.
 */
#pragma once

#include "platform/ui/Animation.h"

#include <any>
#include <string>

namespace zorvane {

// An animation of one layer property, named by key path ("transform.rotation", "opacity").
class BasicAnimation : public Animation {
  public:
    explicit BasicAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    // Duration and delegate are handed to the base class setters; the default delegate is an empty
    // weak pointer.
    BasicAnimation(std::string keyPath, std::any from, std::any to, double duration,
                   std::weak_ptr<AnimationDelegate> delegate = {})
        : keyPath_(std::move(keyPath)), from_(std::move(from)), to_(std::move(to)) {
        setDuration(duration);
        setDelegate(std::move(delegate));
    }

    const std::string& keyPath() const { return keyPath_; }
    const std::any& fromValue() const { return from_; }
    void setFromValue(std::any value) { from_ = std::move(value); }
    const std::any& toValue() const { return to_; }
    void setToValue(std::any value) { to_ = std::move(value); }

  private:
    std::string keyPath_;
    std::any from_;
    std::any to_;
};

} // namespace zorvane
