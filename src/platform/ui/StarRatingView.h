#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace zorvane {

// A row of stars showing a rating from 0 (none) to `starCount`, settable by a touch when editable. Its
// settings come by key from interface files: "rating", "starCount", "starSize", "starMargin", "filledColor",
// "emptyColor", "filledBorderColor", "emptyBorderColor", "allowsFractions", "isEditable".
//
// The stars are plain square subviews, left to right; each shows how much of it is filled in `fill(i)`.
class StarRatingView : public View {
    ZORVANE_OBJECT(StarRatingView)
  public:
    StarRatingView();

    double rating() const { return rating_; }
    // Clamped to 0…starCount; without fractions it is rounded to whole stars (halves up).
    void setRating(double rating);
    int starCount() const { return starCount_; }
    void setStarCount(int count);
    double starSize() const { return starSize_; }
    void setStarSize(double size);
    double starMargin() const { return starMargin_; }
    void setStarMargin(double margin);
    Color filledColor() const { return filledColor_; }
    void setFilledColor(Color color);
    Color emptyColor() const { return emptyColor_; }
    void setEmptyColor(Color color);
    Color filledBorderColor() const { return filledBorderColor_; }
    void setFilledBorderColor(Color color);
    Color emptyBorderColor() const { return emptyBorderColor_; }
    void setEmptyBorderColor(Color color);
    // Half stars, in what is shown and in what a touch sets. The rating screen switches it off.
    bool allowsFractions() const { return allowsFractions_; }
    void setAllowsFractions(bool allows);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }

    // Called with the new rating after a person's touch.
    std::function<void(double rating)> didTouch;

    // A person touches at `position`, counted in stars from the leading edge (2.3 is a third of the way into
    // the third star): the rating becomes that star, or its half with fractions; at least one star. Nothing
    // happens when not editable.
    void touch(double position);

    // How much of star `index` (0-based) shows filled: 0, 0.5 or 1.
    double fill(int index) const;
    const std::vector<std::shared_ptr<View>>& stars();

    Size intrinsicContentSize() const override;
    void layoutSubviews() override;

  private:
    double normalized(double rating) const;
    void rebuildStars();
    void restyleStars();

    double rating_ = 0;
    int starCount_ = 5;
    double starSize_ = 20;
    double starMargin_ = 5;
    Color filledColor_ = Color::rgb255(255, 149, 0);
    Color emptyColor_ = Color::clear();
    Color filledBorderColor_ = Color::rgb255(255, 149, 0);
    Color emptyBorderColor_ = Color::rgb255(255, 149, 0);
    bool allowsFractions_ = true;
    bool editable_ = true;
    std::vector<std::shared_ptr<View>> stars_;
};

} // namespace zorvane
