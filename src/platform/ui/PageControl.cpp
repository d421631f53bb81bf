/*
 * Keeps a page count and a current page, both clamped, and shows them as a row of round dot views.
 * Changing the count remakes the dots and asks for a new intrinsic size, constraints and layout.
 * Every other setter only recolours through `updateDots`, which also hides the control when
 * `hidesForSinglePage` is on and there is at most one page. `layoutSubviews` centres the row in
 * the bounds.
 */
#include "platform/ui/PageControl.h"

#include "platform/ui/Layer.h"

#include <algorithm>

namespace zorvane {

PageControl::PageControl() {
    registerProperty<int>("numberOfPages", [this] { return numberOfPages(); }, [this](int v) { setNumberOfPages(v); });
    registerProperty<int>("currentPage", [this] { return currentPage(); }, [this](int v) { setCurrentPage(v); });
    registerProperty<bool>("hidesForSinglePage", [this] { return hidesForSinglePage(); },
                           [this](bool v) { setHidesForSinglePage(v); });
    registerProperty<std::optional<Color>>("pageIndicatorTintColor", [this] { return pageIndicatorTintColor(); },
                                           [this](std::optional<Color> v) { setPageIndicatorTintColor(v); });
    registerProperty<std::optional<Color>>("currentPageIndicatorTintColor",
                                           [this] { return currentPageIndicatorTintColor(); },
                                           [this](std::optional<Color> v) { setCurrentPageIndicatorTintColor(v); });
}

void PageControl::setNumberOfPages(int pages) {
    // Negative counts become zero, and the current page is pulled into 0…count-1, or 0 with no
    // pages: count 3 with current 5 gives 2.
    numberOfPages_ = std::max(0, pages);
    currentPage_ = std::clamp(currentPage_, 0, std::max(0, numberOfPages_ - 1));
    rebuildDots();
}

void PageControl::setCurrentPage(int page) {
    currentPage_ = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
    updateDots();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateDots();
}

void PageControl::setPageIndicatorTintColor(std::optional<Color> color) {
    pageIndicatorTint_ = color;
    updateDots();
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<Color> color) {
    currentPageIndicatorTint_ = color;
    updateDots();
}

void PageControl::rebuildDots() {
    for (const auto& dot : dots_)
        dot->removeFromSuperview();
    dots_.clear();
    for (int i = 0; i < numberOfPages_; ++i) {
        auto dot = std::make_shared<View>(Rect{0, 0, dotSize, dotSize});
        // A radius of half the side turns each square dot into a circle.
        dot->layer().setCornerRadius(dotSize / 2);
        // Taps on a dot go to the control instead.
        dot->setUserInteractionEnabled(false);
        dots_.push_back(dot);
        addSubview(dot);
    }
    updateDots();
    invalidateIntrinsicContentSize();
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void PageControl::updateDots() {
    for (std::size_t i = 0; i < dots_.size(); ++i)
        dots_[i]->setBackgroundColor(static_cast<int>(i) == currentPage_ ? currentPageIndicatorTint_
                                                                         : pageIndicatorTint_);
    // Hidden is touched only while the option is on; turning the option off leaves the last hidden
    // state as it was.
    if (hidesForSinglePage_) setHidden(numberOfPages_ <= 1);
}

void PageControl::userSelectsPage(int page) {
    // A disabled control ignores the tap and sends nothing.
    if (!isEnabled()) return;
    setCurrentPage(page);
    sendActions(valueChanged);
}

Size PageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0) return {0, 0};
    // Example: 3 pages give 3 × 7 + 2 × 9 = 39 points wide; the height is always 26.
    return {pages * dotSize + (pages - 1) * dotSpacing, 26};
}

void PageControl::layoutSubviews() {
    double width = sizeForNumberOfPages(static_cast<int>(dots_.size())).width;
    // Centres the row: bounds 100 × 26 with 3 dots give x = (100 − 39) / 2 = 30.5 and y = (26 − 7)
    // / 2 = 9.5.
    double x = (bounds().width() - width) / 2, y = (bounds().height() - dotSize) / 2;
    for (const auto& dot : dots_) {
        dot->setFrame({x, y, dotSize, dotSize});
        x += dotSize + dotSpacing;
    }
}

} // namespace zorvane
