/*
 * Implements a row of square star subviews that shows a rating. The rating and colour setters
 * normalise or store their value and then restyle the existing stars. A count change rebuilds the
 * stars, while size and margin changes only invalidate the intrinsic size and layout. Stars are
 * only made once the view is owned by a shared_ptr; stars() builds them on first use if they are
 * missing. After a rebuild, layoutSubviews places the stars in a row and restyleStars colours each
 * one by its fill.
 */
#include "platform/ui/StarRatingView.h"

#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

namespace zorvane {

StarRatingView::StarRatingView() {
    registerProperty<double>("rating", [this] { return rating(); }, [this](double v) { setRating(v); });
    registerProperty<int>("starCount", [this] { return starCount(); }, [this](int v) { setStarCount(v); });
    registerProperty<double>("starSize", [this] { return starSize(); }, [this](double v) { setStarSize(v); });
    registerProperty<double>("starMargin", [this] { return starMargin(); }, [this](double v) { setStarMargin(v); });
    registerProperty<Color>("filledColor", [this] { return filledColor(); }, [this](Color v) { setFilledColor(v); });
    registerProperty<Color>("emptyColor", [this] { return emptyColor(); }, [this](Color v) { setEmptyColor(v); });
    registerProperty<Color>("filledBorderColor", [this] { return filledBorderColor(); },
                            [this](Color v) { setFilledBorderColor(v); });
    registerProperty<Color>("emptyBorderColor", [this] { return emptyBorderColor(); },
                            [this](Color v) { setEmptyBorderColor(v); });
    registerProperty<bool>("allowsFractions", [this] { return allowsFractions(); },
                           [this](bool v) { setAllowsFractions(v); });
    registerProperty<bool>("isEditable", [this] { return isEditable(); }, [this](bool v) { setEditable(v); });
}

double StarRatingView::normalized(double rating) const {
    rating = std::clamp(rating, 0.0, static_cast<double>(starCount_));
    // With fractions, the rating rounds to the nearest half: 3.3 → 6.6 → 7 → 3.5. Without them,
    // 3.3 becomes 3. std::round takes halves away from zero, so 2.5 becomes 3.
    return allowsFractions_ ? std::round(rating * 2) / 2 : std::round(rating);
}

void StarRatingView::setRating(double rating) {
    rating_ = normalized(rating);
    restyleStars();
}

void StarRatingView::setStarCount(int count) {
    // A count below 1 becomes 1. The rating is then renormalised so it never exceeds the new
    // count; for example, 4.5 with 3 stars becomes 3.
    starCount_ = std::max(1, count);
    rating_ = normalized(rating_);
    stars_.clear(); // remade on next use
    rebuildStars();
}

void StarRatingView::setStarSize(double size) {
    starSize_ = size;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void StarRatingView::setStarMargin(double margin) {
    starMargin_ = margin;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void StarRatingView::setFilledColor(Color color) {
    filledColor_ = color;
    restyleStars();
}

void StarRatingView::setEmptyColor(Color color) {
    emptyColor_ = color;
    restyleStars();
}

void StarRatingView::setFilledBorderColor(Color color) {
    filledBorderColor_ = color;
    restyleStars();
}

void StarRatingView::setEmptyBorderColor(Color color) {
    emptyBorderColor_ = color;
    restyleStars();
}

void StarRatingView::setAllowsFractions(bool allows) {
    allowsFractions_ = allows;
    // Passing the current rating back through setRating re-rounds it; for example, 3.5 becomes 4
    // when fractions are switched off.
    setRating(rating_);
}

void StarRatingView::touch(double position) {
    if (!editable_) return;
    position = std::clamp(position, 0.0, static_cast<double>(starCount_));
    // The touch rounds up to the star it lands in: 2.3 becomes 3 in whole stars, or 2.5 with
    // fractions.
    double rating = allowsFractions_ ? std::ceil(position * 2) / 2 : std::ceil(position);
    // A touch at position 0 still gives the minimum rating: half a star with fractions, one star
    // without.
    setRating(std::max(rating, allowsFractions_ ? 0.5 : 1.0));
    // The callback receives the stored, normalised rating.
    if (didTouch) didTouch(rating_);
}

// For example, with a rating of 2.5, star 1 gives 1, star 2 gives 0.5 and star 3 gives 0.
double StarRatingView::fill(int index) const { return std::clamp(rating_ - index, 0.0, 1.0); }

const std::vector<std::shared_ptr<View>>& StarRatingView::stars() {
    if (stars_.empty()) rebuildStars();
    return stars_;
}

void StarRatingView::rebuildStars() {
    // Old stars leave the view tree before the list is cleared and rebuilt.
    for (const auto& star : stars_)
        star->removeFromSuperview();
    stars_.clear();
    if (weak_from_this().expired()) return; // subviews wait until the view has an owner
    for (int i = 0; i < starCount_; ++i) {
        auto star = std::make_shared<View>();
        addSubview(star);
        stars_.push_back(std::move(star));
    }
    setNeedsLayout();
    // Layout runs immediately so the new stars have frames as soon as rebuildStars returns.
    layoutSubviews();
    restyleStars();
}

void StarRatingView::restyleStars() {
    for (std::size_t i = 0; i < stars_.size(); ++i) {
        double f = fill(static_cast<int>(i));
        auto& star = *stars_[i];
        // A partly filled star uses the filled colour at half its alpha; an unfilled star uses the
        // empty colour.
        star.setBackgroundColor(f > 0 ? filledColor_.withAlpha(filledColor_.alpha() * (f < 1 ? 0.5 : 1)) : emptyColor_);
        star.layer().setBorderColor(f > 0 ? filledBorderColor_ : emptyBorderColor_);
        // The border width is reset on every restyle.
        star.layer().setBorderWidth(1);
    }
}

void StarRatingView::layoutSubviews() {
    for (std::size_t i = 0; i < stars_.size(); ++i)
        stars_[i]->setFrame({static_cast<double>(i) * (starSize_ + starMargin_), 0, starSize_, starSize_});
}

Size StarRatingView::intrinsicContentSize() const {
    // For example, 5 stars of 20 with margin 5 give 5 × 20 + 4 × 5 = 120 by 20.
    return {starCount_ * starSize_ + (starCount_ - 1) * starMargin_, starSize_};
}

} // namespace zorvane
