#pragma once

#include "platform/ui/Label.h"

namespace zorvane {

// A label that draws its text inside fixed insets and reports a natural size that includes them, for text on
// a coloured background that should not touch its edges. Interface files set the insets by name.
//
// Setting an inset only stores it: the next drawing pass and the next natural-size request use it.
class PaddingLabel : public Label {
    ZORVANE_OBJECT(PaddingLabel)
  public:
    PaddingLabel();
    explicit PaddingLabel(Rect frame) : PaddingLabel() { setFrame(frame); }

    // Virtual so that a subclass's insets are the ones drawn and measured.
    virtual double topInset() const { return topInset_; }
    virtual void setTopInset(double inset) { topInset_ = inset; }
    virtual double bottomInset() const { return bottomInset_; }
    virtual void setBottomInset(double inset) { bottomInset_ = inset; }
    virtual double leftInset() const { return leftInset_; }
    virtual void setLeftInset(double inset) { leftInset_ = inset; }
    virtual double rightInset() const { return rightInset_; }
    virtual void setRightInset(double inset) { rightInset_ = inset; }

    // The rectangle shrunk by the insets; insets larger than it give a negative size, passed on as it is.
    void drawText(Rect rect) override;
    // The plain label's natural size grown by the insets.
    Size intrinsicContentSize() const override;

  private:
    double topInset_ = 15;
    double bottomInset_ = 15;
    double leftInset_ = 5;
    double rightInset_ = 5;
};

} // namespace zorvane
