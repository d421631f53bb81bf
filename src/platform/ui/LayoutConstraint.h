#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/UIObject.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class View;

// A linear relation firstItem.firstAttribute (relation) multiplier × secondItem.secondAttribute + constant.
// Items are held weakly; the active constraint is held by a view (`View::constraints()`): the nearest common
// ancestor of its items, or the item itself for a size of its own.
//
// `View::layoutIfNeeded` solves equalities between a view and its superview or siblings on the same axis
// (edges, centres, sizes) and fills a missing size from `intrinsicContentSize`; other constraints
// (inequalities, aspect ratios, distant views) are kept but move nothing.
class LayoutConstraint : public UIObject, public std::enable_shared_from_this<LayoutConstraint> {
    ZORVANE_OBJECT(LayoutConstraint)
  public:
    enum class Attribute { notAnAttribute, left, right, top, bottom, leading, trailing, width, height, centerX, centerY };
    enum class Relation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

    static constexpr float requiredPriority = 1000;

    // Made inactive; a second item of null means "constant" (sizes only).
    static std::shared_ptr<LayoutConstraint> make(const std::shared_ptr<View>& firstItem, Attribute firstAttribute,
                                                  Relation relation, const std::shared_ptr<View>& secondItem,
                                                  Attribute secondAttribute, double multiplier = 1, double constant = 0);

    std::shared_ptr<View> firstItem() const { return firstItem_.lock(); }
    Attribute firstAttribute() const { return firstAttribute_; }
    Relation relation() const { return relation_; }
    std::shared_ptr<View> secondItem() const { return secondItem_.lock(); }
    Attribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    // Marks the holder for layout, so the next `layoutIfNeeded` applies it.
    void setConstant(double constant);
    float priority() const { return priority_; }
    void setPriority(float priority) { priority_ = priority; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    bool isActive() const { return active_; }
    void setActive(bool active);
    // The view holding this constraint while it is active.
    std::shared_ptr<View> holder() const { return holder_.lock(); }

    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    // The constraints of a visual format, inactive: "H:|[v0]|", "V:|[v0]|", "V:[v0(3)]|" and the like —
    // an orientation, views in brackets with an optional fixed size, "|" for the superview's edges and
    // "-N-" spacings. Anything else is an error naming the format.
    static Result<std::vector<std::shared_ptr<LayoutConstraint>>>
    constraintsWithVisualFormat(std::string_view format, const std::map<std::string, std::shared_ptr<View>>& views);

    static bool isHorizontal(Attribute attribute);

  private:
    friend class View; // View::addConstraint and removeConstraint keep `holder_` and `active_` in step
    LayoutConstraint() = default;
    void markForLayout() const;

    std::weak_ptr<View> firstItem_;
    Attribute firstAttribute_ = Attribute::notAnAttribute;
    Relation relation_ = Relation::equal;
    std::weak_ptr<View> secondItem_;
    Attribute secondAttribute_ = Attribute::notAnAttribute;
    double multiplier_ = 1;
    double constant_ = 0;
    float priority_ = requiredPriority;
    std::string identifier_;
    bool active_ = false;
    std::weak_ptr<View> holder_;
};

} // namespace zorvane
