#pragma once

#include "platform/ui/Rect.h"

namespace zorvane {

// The device's main screen. Headless, so tests set its size and scale; the defaults are a common phone.
class Screen {
  public:
    static Screen& main();

    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds) { bounds_ = bounds; }
    // Pixels per point.
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }

    void reset() { *this = Screen(); }

  private:
    Rect bounds_{0, 0, 390, 844};
    double scale_ = 3;
};

} // namespace zorvane
