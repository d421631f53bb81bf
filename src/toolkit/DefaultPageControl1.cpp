/*
 * Lays a page control's dots out as one centred row of rounded bars, with the current page's bar
 * wider than the others. layoutSubviews first lets the base view lay out, then calls updateDots.
 * updateDots lets the base tint the dots, then replaces their frames and corner radii.
 */
#include "toolkit/DefaultPageControl1.h"

#include "platform/ui/Layer.h"

namespace zorvane {

void DefaultPageControl1::updateDots() {
    PageControl::updateDots(); // the tint colours
    const auto& dots = subviews();
    // A page at or past the dot count matches no dot; a negative page also wraps to a huge size_t
    // here, so every bar gets the narrow width.
    auto page = static_cast<std::size_t>(currentPage());
    const View* current = page < dots.size() ? dots[page].get() : nullptr;
    // One row, left to right in page order, centred both ways, so no two bars overlap.
    double rowWidth = 0;
    for (const auto& dot : dots)
        rowWidth += (dot.get() == current ? currentBarWidth : barWidth);
    // For example, with 3 dots and page 1 the row is 8 + 16 + 8 + 2 × 5 = 42 points wide.
    if (!dots.empty()) rowWidth += barSpacing * static_cast<double>(dots.size() - 1);
    // In a control 100 points wide, that 42-point row starts at x = 29.
    double x = (bounds().width() - rowWidth) / 2;
    double y = (bounds().height() - barHeight) / 2;
    for (const auto& dot : dots) {
        double width = dot.get() == current ? currentBarWidth : barWidth;
        dot->setFrame({x, y, width, barHeight});
        x += width + barSpacing;
    }
    for (const auto& dot : dots)
        dot->layer().setCornerRadius(barCornerRadius);
}

void DefaultPageControl1::layoutSubviews() {
    View::layoutSubviews();
    updateDots();
}

Size DefaultPageControl1::intrinsicContentSize() const {
    int pages = numberOfPages();
    if (pages <= 0) return {0, 0};
    Size dots = sizeForNumberOfPages(pages);
    // The width matches the row that updateDots lays out: 3 pages give 16 + 2 × (8 + 5) = 42. The
    // height comes from the base's dot size, not from barHeight.
    return {currentBarWidth + (pages - 1) * (barWidth + barSpacing), dots.height};
}

} // namespace zorvane
