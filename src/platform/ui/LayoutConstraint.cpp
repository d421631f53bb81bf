/*
 * Builds constraints, attaches them to a holder view while they are active, and parses a small
 * visual-format language into constraints. make fills the fields and registers constant, priority,
 * identifier and isActive as named properties routed through the public setters. setActive finds
 * the nearest common ancestor of the two items and hands the constraint to it through
 * View::addConstraint, which keeps `holder_` and `active_` in step. Changing the constant marks
 * the holder and the first item's superview for layout.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

#include <cctype>
#include <set>

namespace zorvane {
namespace {

// Records every view from a up to its root, including a itself, then walks up from b and returns
// the first recorded view. Siblings x and y under p give p; x paired with its superview p gives p.
// Views in disjoint trees give null, and a missing b gives a.
std::shared_ptr<View> commonAncestor(const std::shared_ptr<View>& a, const std::shared_ptr<View>& b) {
    if (!b) return a;
    std::set<const View*> lineage;
    for (auto v = a; v; v = v->superview())
        lineage.insert(v.get());
    for (auto v = b; v; v = v->superview())
        if (lineage.count(v.get())) return v;
    return nullptr;
}

} // namespace

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const std::shared_ptr<View>& firstItem, Attribute firstAttribute,
                                                         Relation relation, const std::shared_ptr<View>& secondItem,
                                                         Attribute secondAttribute, double multiplier, double constant) {
    // Built with new because the constructor is private.
    std::shared_ptr<LayoutConstraint> c(new LayoutConstraint());
    c->firstItem_ = firstItem;
    c->firstAttribute_ = firstAttribute;
    c->relation_ = relation;
    c->secondItem_ = secondItem;
    // Without a second item, the second attribute is forced to notAnAttribute whatever the caller
    // passed.
    c->secondAttribute_ = secondItem ? secondAttribute : Attribute::notAnAttribute;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    // The closures capture a raw pointer rather than a shared_ptr, so they hold no shared
    // reference to the constraint they are registered on. Setting "constant" or "isActive" through
    // them has the same effects as the setters.
    c->registerProperty<double>("constant", [raw = c.get()] { return raw->constant(); },
                                [raw = c.get()](double v) { raw->setConstant(v); });
    c->registerProperty<float>("priority", [raw = c.get()] { return raw->priority(); },
                               [raw = c.get()](float v) { raw->setPriority(v); });
    c->registerProperty<std::string>("identifier", [raw = c.get()] { return raw->identifier(); },
                                     [raw = c.get()](std::string v) { raw->setIdentifier(std::move(v)); });
    c->registerProperty<bool>("isActive", [raw = c.get()] { return raw->isActive(); },
                              [raw = c.get()](bool v) { raw->setActive(v); });
    return c;
}

// The superview is marked as well because a layout pass there is what repositions the first item.
void LayoutConstraint::markForLayout() const {
    if (auto holder = holder_.lock()) holder->setNeedsLayout();
    if (auto first = firstItem())
        if (auto parent = first->superview()) parent->setNeedsLayout();
}

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    markForLayout();
}

void LayoutConstraint::setActive(bool active) {
    // Returning early on no change keeps a constraint from being added to a holder twice.
    if (active == active_) return;
    if (active) {
        auto first = firstItem();
        if (!first) return; // its view is gone: nothing to constrain
        auto holder = commonAncestor(first, secondItem());
        if (!holder) holder = first; // not in one tree yet: kept with its first item
        // active_ is not set here; View::addConstraint sets it along with holder_.
        holder->addConstraint(shared_from_this());
    } else if (auto holder = holder_.lock()) {
        holder->removeConstraint(shared_from_this());
    } else {
        // The holder has already been destroyed, so there is nothing to detach from and only the
        // flag is cleared.
        active_ = false;
    }
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    // Null entries are skipped, and each constraint is set on its own. One that cannot activate
    // (its first view is gone) does not stop the rest.
    for (const auto& c : constraints)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(false);
}

// Every attribute not listed counts as vertical, including notAnAttribute.
bool LayoutConstraint::isHorizontal(Attribute a) {
    return a == Attribute::left || a == Attribute::right || a == Attribute::leading || a == Attribute::trailing ||
           a == Attribute::width || a == Attribute::centerX;
}

// Consumes the text from the front: an optional orientation, an optional opening "|", a spacing,
// then bracketed views each followed by a spacing, then an optional closing "|". Any error returns
// a failure and drops the constraints built so far.
Result<std::vector<std::shared_ptr<LayoutConstraint>>>
LayoutConstraint::constraintsWithVisualFormat(std::string_view format,
                                              const std::map<std::string, std::shared_ptr<View>>& views) {
    using ResultType = Result<std::vector<std::shared_ptr<LayoutConstraint>>>;
    auto fail = [&](const std::string& why) {
        return ResultType::failure(ErrorKind::other, "visual format \"" + std::string(format) + "\": " + why);
    };
    std::string_view text = format;
    bool horizontal = true;
    // Without a prefix the format is horizontal.
    if (text.starts_with("H:")) {
        text.remove_prefix(2);
    } else if (text.starts_with("V:")) {
        horizontal = false;
        text.remove_prefix(2);
    }
    const Attribute lead = horizontal ? Attribute::leading : Attribute::top;
    const Attribute trail = horizontal ? Attribute::trailing : Attribute::bottom;
    const Attribute size = horizontal ? Attribute::width : Attribute::height;

    // Takes a run of digits and dots, so no sign or exponent. It returns nullopt, consuming
    // nothing, when the text does not start with one.
    auto readNumber = [&](std::string_view& t) -> std::optional<double> {
        std::size_t n = 0;
        while (n < t.size() && (std::isdigit(static_cast<unsigned char>(t[n])) || t[n] == '.'))
            ++n;
        if (n == 0) return std::nullopt;
        double value = std::stod(std::string(t.substr(0, n)));
        t.remove_prefix(n);
        return value;
    };
    // "-" alone is the standard spacing of 8; "-N-" is N; nothing is 0.
    auto readSpacing = [&](std::string_view& t) -> std::optional<double> {
        if (!t.starts_with("-")) return 0.0;
        t.remove_prefix(1);
        // A dash directly before a view or a bar is the standard spacing: "|-[v0]" gives 8.
        if (t.starts_with("[") || t.starts_with("|")) return 8.0;
        auto n = readNumber(t);
        // A number must be closed by a second dash: "-12[" fails, "-12-[" gives 12.
        if (!n || !t.starts_with("-")) return std::nullopt;
        t.remove_prefix(1);
        return n;
    };

    std::vector<std::shared_ptr<LayoutConstraint>> result;
    bool fromSuperview = false;
    if (text.starts_with("|")) {
        fromSuperview = true;
        text.remove_prefix(1);
    }
    // The last view placed, null until the first bracket is read.
    std::shared_ptr<View> previous;
    auto spacing = readSpacing(text);
    if (!spacing) return fail("bad spacing");
    while (text.starts_with("[")) {
        text.remove_prefix(1);
        // A name ends at "(" when a size follows, or at "]".
        auto close = text.find_first_of("(]");
        if (close == std::string_view::npos) return fail("unclosed view");
        std::string name(text.substr(0, close));
        auto it = views.find(name);
        // A name mapped to a null view is rejected like an unknown name.
        if (it == views.end() || !it->second) return fail("no view named \"" + name + "\"");
        auto view = it->second;
        text.remove_prefix(close);
        if (text.starts_with("(")) {
            text.remove_prefix(1);
            // The "==" is optional, so "(3)" and "(==3)" both give a length of 3; any other
            // relation fails in readNumber.
            if (text.starts_with("==")) text.remove_prefix(2);
            auto length = readNumber(text);
            if (!length || !text.starts_with(")")) return fail("bad size of \"" + name + "\"");
            text.remove_prefix(1);
            result.push_back(make(view, size, Relation::equal, nullptr, Attribute::notAnAttribute, 1, *length));
        }
        if (!text.starts_with("]")) return fail("unclosed view \"" + name + "\"");
        text.remove_prefix(1);
        if (previous) {
            // Chains the views: in "[a]-10-[b]", b.leading = a.trailing + 10.
            result.push_back(make(view, lead, Relation::equal, previous, trail, 1, *spacing));
        } else if (fromSuperview) {
            auto parent = view->superview();
            if (!parent) return fail("\"" + name + "\" has no superview");
            result.push_back(make(view, lead, Relation::equal, parent, lead, 1, *spacing));
        }
        previous = view;
        // The spacing after each view is read here and used by the next view or by the closing
        // "|".
        spacing = readSpacing(text);
        if (!spacing) return fail("bad spacing");
    }
    if (!previous) return fail("no view");
    if (text.starts_with("|")) {
        text.remove_prefix(1);
        auto parent = previous->superview();
        if (!parent) return fail("the last view has no superview");
        // The superview is the first item here, so "[v0]-20-|" gives parent.trailing = v0.trailing
        // + 20, ending v0 20 before the edge.
        result.push_back(make(parent, trail, Relation::equal, previous, trail, 1, *spacing));
    }
    // Any leftover text fails, for example the "x" in "H:[a]x".
    if (!text.empty()) return fail("unexpected \"" + std::string(text) + "\"");
    return result;
}

} // namespace zorvane
