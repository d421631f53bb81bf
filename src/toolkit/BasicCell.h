#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>

namespace zorvane {

class Label;

// A collection cell with one centred title over the whole cell and a 3-point strip along its bottom edge
// that turns blue (over 0.3 s) while the cell is selected. Made in code only; a collection gets it with
// `registerClass<BasicCell>`.
//
// The label and strip hang on the cell itself (not its content view). A view is only reachable as a
// superview once its owner holds it, so they are put in place on first use: any accessor, the first
// constraint pass, or the move into a collection.
class BasicCell : public CollectionViewCell {
    ZORVANE_OBJECT(BasicCell)
  public:
    static constexpr double selectionAnimationDuration = 0.3;
    static constexpr double indicatorHeight = 3;

    BasicCell() : BasicCell(Rect{}) {}
    explicit BasicCell(Rect frame);

    // The owner sets the title through this label's text; the label is never replaced.
    const std::shared_ptr<Label>& titleLabel();
    // The current strip; `setupIndicatorView` replaces it.
    const std::shared_ptr<View>& indicatorView();
    void setIndicatorView(std::shared_ptr<View> view);

    // Makes and places a new strip and points `indicatorView` at it; an earlier strip stays where it is.
    void setupIndicatorView();

    // Colours the strip for the new state, animated, on every write (also of the same value).
    void setSelected(bool selected) override;
    // Empties the title; the strip keeps its colour.
    void prepareForReuse() override;

    void updateConstraints() override;
    void didMoveToSuperview() override;

  private:
    void build();

    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> indicatorView_;
    bool built_ = false;
};

} // namespace zorvane
