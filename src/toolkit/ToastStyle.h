#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Size.h"
#include "platform/ui/TextAlignment.h"

#include <algorithm>

namespace zorvane {

// The look of a toast and of the toast activity view. A plain value: copies are independent.
//
// `maxWidthPercentage`, `maxHeightPercentage` and `shadowOpacity` are kept within 0...1 on every
// assignment, so they have setters; every other field is public.
struct ToastStyle {
    Color backgroundColor = Color::black().withAlpha(0.8);
    Color titleColor = Color::white();
    Color messageColor = Color::white();

    // Fractions of the host view's width (before the image width is taken off) and height.
    double maxWidthPercentage() const { return maxWidthPercentage_; }
    void setMaxWidthPercentage(double value) { maxWidthPercentage_ = clampUnit(value); }
    double maxHeightPercentage() const { return maxHeightPercentage_; }
    void setMaxHeightPercentage(double value) { maxHeightPercentage_ = clampUnit(value); }

    // Inner margins; the shared style's vertical padding is also the gap kept from the safe area.
    double horizontalPadding = 10.0;
    double verticalPadding = 10.0;
    double cornerRadius = 10.0;
    Font titleFont = Font::boldSystem(16);
    Font messageFont = Font::system(16);
    TextAlignment titleAlignment = TextAlignment::left;
    TextAlignment messageAlignment = TextAlignment::left;
    // 0 = no line limit.
    int titleNumberOfLines = 0;
    int messageNumberOfLines = 0;

    bool displayShadow = false;
    // Used by the activity view only: a toast's shadow is always black.
    Color shadowColor = Color::black();
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float value) { shadowOpacity_ = static_cast<float>(clampUnit(value)); }
    double shadowRadius = 6.0;
    Size shadowOffset{4, 4};

    Size imageSize{80, 80};
    Size activitySize{100, 100};
    // Seconds of every fade in and out (read from the shared style at the start of each fade).
    double fadeDuration = 0.2;
    Color activityIndicatorColor = Color::white();
    Color activityBackgroundColor = Color::black().withAlpha(0.8);

  private:
    static double clampUnit(double value) { return std::max(std::min(value, 1.0), 0.0); }

    double maxWidthPercentage_ = 0.8;
    double maxHeightPercentage_ = 0.8;
    float shadowOpacity_ = 0.8f;
};

} // namespace zorvane
