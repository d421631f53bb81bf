#pragma once

#include "platform/ui/Control.h"

#include <memory>
#include <vector>

namespace zorvane {

// Page dots. The dots are plain views and direct subviews (custom page controls restyle or re-place them in
// `updateDots`); the current one takes `currentPageIndicatorTintColor`.
class PageControl : public Control {
    ZORVANE_OBJECT(PageControl)
  public:
    static constexpr double dotSize = 7;
    static constexpr double dotSpacing = 9;

    PageControl();
    explicit PageControl(Rect frame) : PageControl() { setFrame(frame); }

    int numberOfPages() const { return numberOfPages_; }
    // Remakes the dots; the current page is kept within the new range.
    void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages; sends nothing.
    virtual void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    std::optional<Color> pageIndicatorTintColor() const { return pageIndicatorTint_; }
    void setPageIndicatorTintColor(std::optional<Color> color);
    std::optional<Color> currentPageIndicatorTintColor() const { return currentPageIndicatorTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> color);

    // The dot views, in page order.
    const std::vector<std::shared_ptr<View>>& dots() const { return dots_; }

    // A person taps towards `page`: it becomes current and valueChanged is sent.
    void userSelectsPage(int page);

    Size sizeForNumberOfPages(int pages) const;
    Size intrinsicContentSize() const override { return sizeForNumberOfPages(numberOfPages_); }
    void layoutSubviews() override;

  protected:
    // Colours the dots for the current page; called after every change.
    virtual void updateDots();

  private:
    void rebuildDots();

    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<Color> pageIndicatorTint_ = Color::white(1, 0.35);
    std::optional<Color> currentPageIndicatorTint_ = Color::white();
    std::vector<std::shared_ptr<View>> dots_;
};

} // namespace zorvane
