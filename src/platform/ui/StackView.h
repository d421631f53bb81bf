#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace zorvane {

// Lines up its arranged subviews along an axis in `layoutSubviews`. A view's length along the axis is its
// intrinsic size, else its current frame's; hidden views take no room.
class StackView : public View {
    ZORVANE_OBJECT(StackView)
  public:
    enum class Axis { horizontal, vertical };
    enum class Distribution { fill, fillEqually, fillProportionally, equalSpacing, equalCentering };
    enum class Alignment { fill, leading, firstBaseline, center, trailing, lastBaseline };

    explicit StackView(std::vector<std::shared_ptr<View>> arranged = {});

    Axis axis() const { return axis_; }
    void setAxis(Axis axis);
    Distribution distribution() const { return distribution_; }
    void setDistribution(Distribution distribution);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);

    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
    // Also a subview, on top.
    void addArrangedSubview(std::shared_ptr<View> view);
    void insertArrangedSubview(std::shared_ptr<View> view, std::size_t index);
    // Stops arranging the view; it stays a subview, as the platform does.
    void removeArrangedSubview(const View& view);

    void layoutSubviews() override;
    Size intrinsicContentSize() const override;
    void willRemoveSubview(View& view) override;

  private:
    Size naturalSize(const View& view) const;

    Axis axis_ = Axis::horizontal;
    Distribution distribution_ = Distribution::fill;
    Alignment alignment_ = Alignment::fill;
    double spacing_ = 0;
    std::vector<std::shared_ptr<View>> arranged_;
};

} // namespace zorvane
