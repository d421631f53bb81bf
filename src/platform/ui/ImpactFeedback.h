#pragma once

#include <vector>

namespace zorvane {

// Haptic feedback. Nothing vibrates headless: every impact is recorded, per generator and in one shared
// list, so a test sees the impacts of generators the code made for itself.
class ImpactFeedback {
  public:
    enum class Style { light, medium, heavy, soft, rigid };

    explicit ImpactFeedback(Style style = Style::medium) : style_(style) {}

    Style style() const { return style_; }
    void prepare() { ++prepareCount_; }
    void impactOccurred();

    int prepareCount() const { return prepareCount_; }
    int impactCount() const { return impactCount_; }

    // The styles of every impact so far, in order.
    static const std::vector<Style>& recordedImpacts();
    static void clearRecordedImpacts();

  private:
    Style style_;
    int prepareCount_ = 0;
    int impactCount_ = 0;
};

} // namespace zorvane
