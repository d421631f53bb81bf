/*
 * Places constraint-driven subviews by solving equality constraints one axis at a time. run
 * gathers the views that do not translate autoresizing masks and the active equalities held in the
 * root's subtree and its ancestors. It turns each constraint into a Term between two Handles.
 * AxisSolver then substitutes repeatedly: when one side of a term is known and the other is not,
 * it assigns the unknown side, and when a sweep changes nothing it fills one missing size or start
 * from outside the constraints and sweeps again. The horizontal axis is solved and written back
 * through View::setFrame before the vertical one.
 */
#include "platform/ui/LayoutSolver.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zorvane {
namespace {

using Attribute = LayoutConstraint::Attribute;

// Constraints place a view's untransformed rectangle (centre and bounds), as the platform's layout does, so a
// scaled or flipped view keeps its transform around the place the constraints give it. `View::setFrame`
// already takes the rectangle that way.
Rect layoutFrame(const View& view) {
    // Built from center and bounds, not frame: center (50, 40) with bounds 20×10 gives (40, 35,
    // 20, 10).
    Size size = view.bounds().size;
    Point c = view.center();
    return {c.x - size.width / 2, c.y - size.height / 2, size.width, size.height};
}

enum class Edge { min, max, center, size };

// Width, height and notAnAttribute all map to size.
Edge edgeOf(Attribute a) {
    switch (a) {
    case Attribute::left:
    case Attribute::leading:
    case Attribute::top:
        return Edge::min;
    case Attribute::right:
    case Attribute::trailing:
    case Attribute::bottom:
        return Edge::max;
    case Attribute::centerX:
    case Attribute::centerY:
        return Edge::center;
    default:
        return Edge::size;
    }
}

// One view on one axis, in its superview's coordinates.
struct Span {
    // Each value stays empty until a term or a default sets it; normalize derives the rest.
    std::optional<double> min, max, center, size;

    std::optional<double>& at(Edge e) {
        switch (e) {
        case Edge::min: return min;
        case Edge::max: return max;
        case Edge::center: return center;
        default: return size;
        }
    }

    // Fills size from any two edges, then min from size and one edge, then recomputes max and
    // center from min and size. Earlier max or center values are overwritten, so min and size
    // decide. Example: min 10 and center 25 give size 30 and max 40.
    void normalize() {
        if (!size) {
            if (min && max)
                size = *max - *min;
            else if (min && center)
                size = 2 * (*center - *min);
            else if (max && center)
                size = 2 * (*max - *center);
        }
        if (size && !min) {
            if (max)
                min = *max - *size;
            else if (center)
                min = *center - *size / 2;
        }
        if (size && min) {
            max = *min + *size;
            center = *min + *size / 2;
        }
    }
    bool complete() const { return min && size; }
};

// A constraint side: an attribute of a view seen from outside (as a child in its superview's space) or from
// inside (a superview's edge as its children see it: 0 at the start, its size at the end).
struct Handle {
    View* view;
    Edge edge;
    bool inner;
};

struct Term {
    Handle first;
    // Without a second side, the first side is set to the constant.
    std::optional<Handle> second;
    double multiplier;
    double constant;
};

class AxisSolver {
  public:
    // The root's start comes from its current frame. Its size comes from rootSize, or from the
    // frame unless rootSizeFree, or is otherwise left for the constraints to decide. Each
    // participant gets an empty span so it is solved, not read as fixed.
    AxisSolver(bool horizontal, View& root, std::optional<double> rootSize, bool rootSizeFree,
               const std::vector<View*>& participants)
        : horizontal_(horizontal), root_(&root), participants_(participants) {
        Span& r = spans_[root_];
        Rect f = layoutFrame(root);
        r.min = horizontal ? f.minX() : f.minY();
        if (rootSize)
            r.size = rootSize;
        else if (!rootSizeFree)
            r.size = horizontal ? f.width() : f.height();
        r.normalize();
        for (View* v : participants)
            spans_[v];
    }

    void addTerm(Term term) { terms_.push_back(term); }

    // Alternates between propagating what the constraints determine and defaulting one value. Each
    // default fills a missing value, and there are finitely many, so the loop ends.
    void solve() {
        for (;;) {
            propagate();
            if (!defaultOne()) break;
        }
    }

    const Span& span(View* v) { return spanOf(v); }

  private:
    // A view without a span, such as the root's superview or a sibling, is taken as fixed at its
    // current frame on this axis.
    Span& spanOf(View* v) {
        auto it = spans_.find(v);
        if (it != spans_.end()) return it->second;
        Span& s = spans_[v]; // a view outside the solved set: as it stands
        Rect f = layoutFrame(*v);
        s.min = horizontal_ ? f.minX() : f.minY();
        s.size = horizontal_ ? f.width() : f.height();
        s.normalize();
        return s;
    }

    // An inner handle reads the view's own extent: start 0, centre half the size, end the full
    // size. A superview 300 wide gives 150 for its children's centerX, and its position is not
    // needed.
    std::optional<double> eval(const Handle& h) {
        Span& s = spanOf(h.view);
        if (!h.inner) return s.at(h.edge);
        if (h.edge == Edge::min) return 0.0;
        if (!s.size) return std::nullopt;
        return h.edge == Edge::center ? *s.size / 2 : *s.size;
    }

    // Never overwrites, so the first value assigned wins and later conflicting terms change
    // nothing. An inner start is always 0 and cannot be assigned; an inner centre of 150 sets the
    // size to 300.
    bool assign(const Handle& h, double value) {
        Span& s = spanOf(h.view);
        if (h.inner) {
            if (s.size || h.edge == Edge::min) return false;
            s.size = h.edge == Edge::center ? value * 2 : value;
        } else {
            if (s.at(h.edge)) return false;
            s.at(h.edge) = value;
        }
        s.normalize();
        return true;
    }

    // Sweeps until a sweep changes nothing. A term with both sides known, or neither, is skipped.
    // With a multiplier of 0 the second side is never solved from the first.
    void propagate() {
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& t : terms_) {
                auto v1 = eval(t.first);
                if (!t.second) {
                    if (!v1) changed |= assign(t.first, t.constant);
                    continue;
                }
                auto v2 = eval(*t.second);
                if (v2 && !v1)
                    changed |= assign(t.first, t.multiplier * *v2 + t.constant);
                else if (v1 && !v2 && t.multiplier != 0)
                    changed |= assign(*t.second, (*v1 - t.constant) / t.multiplier);
            }
        }
    }

    // Fills one missing value from outside the constraints; false when nothing is missing.
    bool defaultOne() {
        // Tries intrinsic content size first, then the current frame size, then the current start.
        // It fills only one value per call so the constraints can spread it before the next
        // default.
        for (View* v : participants_) {
            Span& s = spans_[v];
            if (s.size) continue;
            Size natural = v->intrinsicContentSize();
            double length = horizontal_ ? natural.width : natural.height;
            // A view with no intrinsic length on this axis is left for the frame-size pass below.
            if (length == View::noIntrinsicMetric) continue;
            s.size = length;
            s.normalize();
            return true;
        }
        for (View* v : participants_) {
            Span& s = spans_[v];
            if (s.size) continue;
            Rect f = layoutFrame(*v);
            s.size = horizontal_ ? f.width() : f.height();
            s.normalize();
            return true;
        }
        for (View* v : participants_) {
            Span& s = spans_[v];
            if (s.min) continue;
            Rect f = layoutFrame(*v);
            s.min = horizontal_ ? f.minX() : f.minY();
            s.normalize();
            return true;
        }
        return false;
    }

    bool horizontal_;
    View* root_;
    std::vector<View*> participants_;
    std::map<View*, Span> spans_;
    std::vector<Term> terms_;
};

// Descends through every subview, autoresized ones included, so constraint-driven views nested
// inside them still take part.
void collectParticipants(View& view, std::vector<View*>& out) {
    for (const auto& sub : view.subviews()) {
        if (!sub->translatesAutoresizingMaskIntoConstraints()) out.push_back(sub.get());
        collectParticipants(*sub, out);
    }
}

// Takes the constraints held by every view in the subtree, active or not; run filters them.
void collectConstraints(View& view, std::vector<std::shared_ptr<LayoutConstraint>>& out) {
    for (const auto& c : view.constraints())
        out.push_back(c);
    for (const auto& sub : view.subviews())
        collectConstraints(*sub, out);
}

// How a constraint's items stand to each other; none when the solver does not handle it.
std::optional<Term> termOf(const LayoutConstraint& c) {
    auto a = c.firstItem(), b = c.secondItem();
    if (!a) return std::nullopt;
    Handle first{a.get(), edgeOf(c.firstAttribute()), false};
    if (!b) {
        if (first.edge != Edge::size) return std::nullopt;
        return Term{first, std::nullopt, 1, c.constant()};
    }
    // A side on each axis, such as a width tied to a height, is dropped.
    if (LayoutConstraint::isHorizontal(c.firstAttribute()) != LayoutConstraint::isHorizontal(c.secondAttribute()))
        return std::nullopt;
    Handle second{b.get(), edgeOf(c.secondAttribute()), false};
    // For parent and child, the parent's side is read from inside, so child.leading =
    // parent.leading + 15 puts the child's start at 15 in the parent's space. Siblings share
    // coordinates and are both read from outside. Any other pair is dropped, including a view with
    // no superview.
    if (b == a->superview())
        second.inner = true;
    else if (a == b->superview())
        first.inner = true;
    else if (!a->superview() || a->superview() != b->superview())
        return std::nullopt;
    return Term{first, second, c.multiplier(), c.constant()};
}

Size run(View& root, std::optional<Size> fitting) {
    std::vector<View*> participants;
    collectParticipants(root, participants);
    // With nothing to solve, fitting reports the target width and the root's current height.
    if (participants.empty()) return fitting ? Size{fitting->width, root.bounds().height()} : root.bounds().size;
    std::set<View*> solved(participants.begin(), participants.end());

    std::vector<std::shared_ptr<LayoutConstraint>> all;
    collectConstraints(root, all);
    // Ancestors may hold constraints that tie views in this subtree to views outside it.
    for (auto v = root.superview(); v; v = v->superview())
        for (const auto& c : v->constraints())
            all.push_back(c);

    Size result = root.bounds().size;
    for (bool horizontal : {true, false}) {
        std::optional<double> rootSize;
        bool rootFree = false;
        if (fitting) {
            if (horizontal)
                rootSize = fitting->width;
            else
                rootFree = true;
        }
        AxisSolver axis(horizontal, root, rootSize, rootFree, participants);
        std::set<const LayoutConstraint*> seen;
        for (const auto& c : all) {
            // Only active equalities are used, and the seen set takes each constraint once.
            if (!c->isActive() || c->relation() != LayoutConstraint::Relation::equal || !seen.insert(c.get()).second)
                continue;
            if (LayoutConstraint::isHorizontal(c->firstAttribute()) != horizontal) continue;
            auto a = c->firstItem(), b = c->secondItem();
            // A constraint that touches no participant is skipped, so it cannot move outside
            // views.
            if (!solved.count(a.get()) && !(b && solved.count(b.get()))) continue;
            if (auto term = termOf(*c)) axis.addTerm(*term);
        }
        axis.solve();
        // defaultOne leaves every participant with a min and a size, so both can be dereferenced.
        // The horizontal pass keeps y and height from the current frame, and the vertical pass
        // then reads the frame it wrote.
        for (View* v : participants) {
            const Span& s = axis.span(v);
            Rect f = layoutFrame(*v);
            if (horizontal)
                v->setFrame({*s.min, f.minY(), *s.size, f.height()});
            else
                v->setFrame({f.minX(), *s.min, f.width(), *s.size});
        }
        // The root is not a participant, so a vertical size no constraint decides falls back to
        // the current bounds.
        if (fitting) {
            const Span& r = axis.span(&root);
            double size = r.size ? *r.size : (horizontal ? root.bounds().width() : root.bounds().height());
            (horizontal ? result.width : result.height) = size;
        }
    }
    return result;
}

} // namespace

// Solves with the root's current size fixed on both axes.
void LayoutSolver::solve(View& root) { run(root, std::nullopt); }

// Only target.width is used: the width is fixed and the height comes from the constraints.
Size LayoutSolver::fit(View& root, Size target) { return run(root, target); }

} // namespace zorvane
