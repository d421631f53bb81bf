/*
 * Wraps one view and one of its attributes so a constraint can be built by pairing two anchors.
 * Each builder forwards to LayoutConstraint::make with a relation, a multiplier and a constant,
 * and returns the constraint inactive. The view is held weakly, so an anchor can outlive its view;
 * the constraints it then builds have a null first item.
 */
#pragma once

#include "platform/ui/LayoutConstraint.h"

#include <memory>

namespace zorvane {

// One attribute of one view, for building constraints the short way:
//     label->leadingAnchor().constraint(container->leadingAnchor(), 15)->setActive(true);
// Constraints come back inactive.
class LayoutAnchor {
  public:
    LayoutAnchor(std::weak_ptr<View> item, LayoutConstraint::Attribute attribute)
        : item_(std::move(item)), attribute_(attribute) {}

    std::shared_ptr<View> item() const { return item_.lock(); }
    LayoutConstraint::Attribute attribute() const { return attribute_; }

    // Multiplier 1 with the given offset: `a.leadingAnchor().constraint(b.leadingAnchor(), 15)`
    // gives a.leading = b.leading + 15.
    std::shared_ptr<LayoutConstraint> constraint(const LayoutAnchor& other, double constant = 0) const {
        return make(LayoutConstraint::Relation::equal, other, 1, constant);
    }
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqual(const LayoutAnchor& other, double constant = 0) const {
        return make(LayoutConstraint::Relation::greaterThanOrEqual, other, 1, constant);
    }
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqual(const LayoutAnchor& other, double constant = 0) const {
        return make(LayoutConstraint::Relation::lessThanOrEqual, other, 1, constant);
    }
    // Sizes: this = multiplier × other + constant.
    std::shared_ptr<LayoutConstraint> constraint(const LayoutAnchor& other, double multiplier, double constant) const {
        return make(LayoutConstraint::Relation::equal, other, multiplier, constant);
    }
    // Sizes: a fixed length.
    std::shared_ptr<LayoutConstraint> constraintToConstant(double constant) const {
        // Passes a null second item, and make stores notAnAttribute for it, so the length is tied
        // to the constant alone.
        return LayoutConstraint::make(item(), attribute_, LayoutConstraint::Relation::equal, nullptr,
                                      LayoutConstraint::Attribute::notAnAttribute, 1, constant);
    }

  private:
    // Both weak views are resolved now. If the other anchor's view is gone, make gets a null
    // second item and the result turns into a constant constraint.
    std::shared_ptr<LayoutConstraint> make(LayoutConstraint::Relation relation, const LayoutAnchor& other,
                                           double multiplier, double constant) const {
        return LayoutConstraint::make(item(), attribute_, relation, other.item(), other.attribute_, multiplier, constant);
    }

    // Weak so that an anchor never keeps its view alive.
    std::weak_ptr<View> item_;
    LayoutConstraint::Attribute attribute_;
};

} // namespace zorvane
