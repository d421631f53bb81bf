/*
 * Lays out a stack view's arranged subviews in a row or a column. The setters only store their
 * value and request layout. layoutSubviews does the work: it measures each visible view through
 * naturalSize, shares out the length along the axis by the distribution, and places each view
 * across the axis by the alignment. arranged_ is an ordered subset of the subviews. Inserting a
 * view also adds it as a subview, and removing a subview drops it from the arrangement through
 * willRemoveSubview.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

namespace zorvane {

StackView::StackView(std::vector<std::shared_ptr<View>> arranged) {
    registerProperty<Axis>("axis", [this] { return axis(); }, [this](Axis v) { setAxis(v); });
    registerProperty<Distribution>("distribution", [this] { return distribution(); },
                                   [this](Distribution v) { setDistribution(v); });
    registerProperty<Alignment>("alignment", [this] { return alignment(); }, [this](Alignment v) { setAlignment(v); });
    registerProperty<double>("spacing", [this] { return spacing(); }, [this](double v) { setSpacing(v); });
    for (auto& v : arranged)
        addArrangedSubview(std::move(v));
}

void StackView::setAxis(Axis axis) {
    axis_ = axis;
    setNeedsLayout();
}

void StackView::setDistribution(Distribution distribution) {
    distribution_ = distribution;
    setNeedsLayout();
}

void StackView::setAlignment(Alignment alignment) {
    alignment_ = alignment;
    setNeedsLayout();
}

void StackView::setSpacing(double spacing) {
    spacing_ = spacing;
    setNeedsLayout();
}

void StackView::addArrangedSubview(std::shared_ptr<View> view) { insertArrangedSubview(std::move(view), arranged_.size()); }

void StackView::insertArrangedSubview(std::shared_ptr<View> view, std::size_t index) {
    if (!view) return;
    // Erasing any existing entry first turns a repeat insert into a move, so a view appears at
    // most once. The index then counts positions in the list without that view.
    std::erase(arranged_, view);
    // An index past the end appends.
    arranged_.insert(arranged_.begin() + static_cast<long>(std::min(index, arranged_.size())), view);
    // A view that is already this stack's subview is not added again, so it keeps its place in the
    // subview order.
    if (view->superview().get() != this) addSubview(view);
    setNeedsLayout();
}

void StackView::removeArrangedSubview(const View& view) {
    std::erase_if(arranged_, [&](const auto& v) { return v.get() == &view; });
    setNeedsLayout();
}

void StackView::willRemoveSubview(View& view) { removeArrangedSubview(view); }

Size StackView::naturalSize(const View& view) const {
    Size natural = view.intrinsicContentSize();
    Rect f = view.frame();
    // Either side that reports noIntrinsicMetric falls back to the frame's side. For example, a
    // slider reporting (noIntrinsicMetric, 31) in a 200-wide frame measures (200, 31).
    return {natural.width == noIntrinsicMetric ? f.width() : natural.width,
            natural.height == noIntrinsicMetric ? f.height() : natural.height};
}

void StackView::layoutSubviews() {
    std::vector<View*> visible;
    for (const auto& v : arranged_)
        if (!v->isHidden()) visible.push_back(v.get());
    // With no visible views, no frame is touched.
    if (visible.empty()) return;
    const bool horizontal = axis_ == Axis::horizontal;
    const double available = horizontal ? bounds().width() : bounds().height();
    const double cross = horizontal ? bounds().height() : bounds().width();
    const auto n = static_cast<double>(visible.size());

    std::vector<double> lengths;
    for (View* v : visible) {
        Size s = naturalSize(*v);
        lengths.push_back(horizontal ? s.width : s.height);
    }
    double gap = spacing_;
    double total = 0;
    for (double l : lengths)
        total += l;
    switch (distribution_) {
    case Distribution::fillEqually:
        // Each view gets an equal share of the room left after the gaps. For example, 300 wide
        // with 3 views and spacing 10 gives (300 − 20) / 3 ≈ 93.3 each.
        std::fill(lengths.begin(), lengths.end(), std::max(0.0, (available - spacing_ * (n - 1)) / n));
        break;
    case Distribution::equalSpacing:
    case Distribution::equalCentering:
        // Natural lengths are kept, and the leftover room becomes the gap, never smaller than
        // spacing_. For example, 3 views totalling 200 in 300 gives a gap of 50. equalCentering is
        // laid out the same way.
        if (visible.size() > 1) gap = std::max(spacing_, (available - total) / (n - 1));
        break;
    case Distribution::fillProportionally:
        // Each length is scaled by its share of the total. For example, 100 and 300 with 200 of
        // room and no spacing become 50 and 150. A zero total leaves the natural lengths.
        if (total > 0)
            for (double& l : lengths)
                l = l / total * (available - spacing_ * (n - 1));
        break;
    // For example, 300 wide with two views of 100 and spacing 10 makes the last view 100 + 300 −
    // 200 − 10 = 190. If the views overflow, the last view floors at 0.
    case Distribution::fill:
        // The room left over (or missing) goes to the last view.
        lengths.back() = std::max(0.0, lengths.back() + available - total - spacing_ * (n - 1));
        break;
    }

    double position = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        Size natural = naturalSize(*visible[i]);
        double naturalCross = horizontal ? natural.height : natural.width;
        // fill stretches each view across the whole cross size. Every other alignment uses the
        // natural cross size, capped at the stack's.
        double length = alignment_ == Alignment::fill ? cross : std::min(naturalCross, cross);
        double offset = 0;
        if (alignment_ == Alignment::center) offset = (cross - length) / 2;
        // leading and firstBaseline keep offset 0. lastBaseline is placed like trailing.
        if (alignment_ == Alignment::trailing || alignment_ == Alignment::lastBaseline) offset = cross - length;
        visible[i]->setFrame(horizontal ? Rect{position, offset, lengths[i], length}
                                        : Rect{offset, position, length, lengths[i]});
        // The gap is added after every view; the last view's trailing gap simply goes unused.
        position += lengths[i] + gap;
    }
}

// Sums the visible views' natural lengths along the axis, adds spacing between them, and takes the
// largest size across. For example, horizontal widths 40 and 60 with spacing 8 give a width of
// 108.
Size StackView::intrinsicContentSize() const {
    double along = 0, across = 0;
    int count = 0;
    for (const auto& v : arranged_) {
        if (v->isHidden()) continue;
        Size s = naturalSize(*v);
        along += axis_ == Axis::horizontal ? s.width : s.height;
        across = std::max(across, axis_ == Axis::horizontal ? s.height : s.width);
        ++count;
    }
    if (count > 1) along += spacing_ * (count - 1);
    return axis_ == Axis::horizontal ? Size{along, across} : Size{across, along};
}

} // namespace zorvane
