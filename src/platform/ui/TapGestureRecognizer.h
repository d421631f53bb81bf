#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace zorvane {

class TapGestureRecognizer : public GestureRecognizer {
    ZORVANE_OBJECT(TapGestureRecognizer)
  public:
    TapGestureRecognizer() = default;
    TapGestureRecognizer(std::weak_ptr<UIObject> target, std::string action)
        : GestureRecognizer(std::move(target), std::move(action)) {}

    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps; }
    int numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(int touches) { touches_ = touches; }

    // A person taps the view at `location`: the targets are called when the recognizer is enabled and on a
    // view that takes touches. Returns whether the tap was recognised.
    bool simulateTap(Point location = {});

  private:
    int taps_ = 1;
    int touches_ = 1;
};

} // namespace zorvane
