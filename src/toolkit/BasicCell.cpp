/*
 * Builds a collection cell's title label and bottom strip lazily. The constructor only makes the
 * label and asks for a constraint pass. Every accessor, setter, selection or reuse call, that
 * constraint pass and the move into a superview first run build, which sets everything up once.
 * build needs shared_from_this, so it can only run once the cell is held by a shared pointer.
 */
#include "toolkit/BasicCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "toolkit/ViewOperations.h"

namespace zorvane {

BasicCell::BasicCell(Rect frame) : titleLabel_(std::make_shared<Label>()) {
    setFrame(frame);
    titleLabel_->setTextAlignment(TextAlignment::center);
    // The first layout pass builds the rest, if nothing else has by then.
    setNeedsUpdateConstraints();
}

void BasicCell::build() {
    if (built_) return;
    // Set before anything is added, so that setupIndicatorView's own call to build returns at once
    // instead of building a second time.
    built_ = true;
    addSubview(titleLabel_);
    (void)addConstraintsWithFormatString(*this, "H:|[v0]|", titleLabel_);
    (void)addConstraintsWithFormatString(*this, "V:|[v0]|", titleLabel_);
    auto self = shared_from_this();
    addConstraints({
        LayoutConstraint::make(titleLabel_, LayoutConstraint::Attribute::centerX, LayoutConstraint::Relation::equal,
                               self, LayoutConstraint::Attribute::centerX, 1, 0),
        LayoutConstraint::make(titleLabel_, LayoutConstraint::Attribute::centerY, LayoutConstraint::Relation::equal,
                               self, LayoutConstraint::Attribute::centerY, 1, 0),
    });
    setupIndicatorView();
}

const std::shared_ptr<Label>& BasicCell::titleLabel() {
    build();
    return titleLabel_;
}

const std::shared_ptr<View>& BasicCell::indicatorView() {
    build();
    return indicatorView_;
}

void BasicCell::setIndicatorView(std::shared_ptr<View> view) {
    build();
    indicatorView_ = std::move(view);
}

void BasicCell::setupIndicatorView() {
    build();
    indicatorView_ = std::make_shared<View>(); // background left unset
    addSubview(indicatorView_);
    (void)addConstraintsWithFormatString(*this, "H:|[v0]|", indicatorView_);
    (void)addConstraintsWithFormatString(*this, "V:[v0(3)]|", indicatorView_);
}

void BasicCell::setSelected(bool selected) {
    build();
    CollectionViewCell::setSelected(selected);
    // The closure makes the colour change and a layout pass inside the animation. The strip may be
    // null after setIndicatorView(nullptr), hence the check.
    View::animate(selectionAnimationDuration, [this, selected] {
        if (indicatorView_) indicatorView_->setBackgroundColor(selected ? Color::blue() : Color::clear());
        layoutIfNeeded();
    });
}

void BasicCell::prepareForReuse() {
    build();
    CollectionViewCell::prepareForReuse();
    titleLabel_->setText("");
}

void BasicCell::updateConstraints() {
    CollectionViewCell::updateConstraints();
    build();
}

void BasicCell::didMoveToSuperview() {
    CollectionViewCell::didMoveToSuperview();
    build();
}

} // namespace zorvane
