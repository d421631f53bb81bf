/*
 * Builds and queries paths made of move, line, cubic curve and close elements. The shape
 * constructors (rect, oval, rounded rect, arc) use the same move, line, curve and close calls as
 * callers do. Those calls track the current point and the start of the subpath, so close() can
 * return there. Arcs and quadratic curves are turned into cubics, so every stored curve is cubic.
 * Hit testing flattens curves into polygons and counts nonzero winding, and fill and stroke hand
 * the path to the current graphics context.
 */
#include "platform/ui/BezierPath.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorvane {
namespace {

// Cubic curve control distance for a quarter circle.
constexpr double kappa = 0.5522847498;

} // namespace

BezierPath BezierPath::rect(const Rect& r) {
    BezierPath p;
    p.move({r.minX(), r.minY()});
    p.line({r.maxX(), r.minY()});
    p.line({r.maxX(), r.maxY()});
    p.line({r.minX(), r.maxY()});
    p.close();
    return p;
}

// Four quarter-circle cubics, clockwise on screen from the right midpoint through the bottom, left
// and top. Each handle sits kappa times the radius along the tangent. For a 100-by-50 rect the
// first curve's handles lie about 13.8 below the right midpoint and 27.6 right of the bottom
// midpoint.
BezierPath BezierPath::oval(const Rect& r) {
    BezierPath p;
    double rx = r.width() / 2, ry = r.height() / 2, cx = r.midX(), cy = r.midY();
    p.move({r.maxX(), cy});
    p.curve({cx, r.maxY()}, {r.maxX(), cy + ry * kappa}, {cx + rx * kappa, r.maxY()});
    p.curve({r.minX(), cy}, {cx - rx * kappa, r.maxY()}, {r.minX(), cy + ry * kappa});
    p.curve({cx, r.minY()}, {r.minX(), cy - ry * kappa}, {cx - rx * kappa, r.minY()});
    p.curve({r.maxX(), cy}, {cx + rx * kappa, r.minY()}, {r.maxX(), cy - ry * kappa});
    p.close();
    return p;
}

// 15 sets all four corner bits, so every corner gets the same circular radius.
BezierPath BezierPath::roundedRect(const Rect& r, double radius) { return roundedRect(r, 15, {radius, radius}); }

BezierPath BezierPath::roundedRect(const Rect& r, unsigned corners, Size radii) {
    // Each radius is clamped to half its side, so adjacent corners never overlap: a radius of 30
    // on a 40-wide rect becomes 20. Negative radii become 0.
    double rx = std::clamp(radii.width, 0.0, r.width() / 2), ry = std::clamp(radii.height, 0.0, r.height() / 2);
    // A corner whose bit is clear gets zero radius: its edges meet at the sharp corner and its
    // curve is skipped.
    auto radiusOf = [&](unsigned bit) { return (corners & bit) ? Size{rx, ry} : Size{0, 0}; };
    Size tl = radiusOf(1), tr = radiusOf(2), bl = radiusOf(4), br = radiusOf(8);
    BezierPath p;
    p.move({r.minX() + tl.width, r.minY()});
    p.line({r.maxX() - tr.width, r.minY()});
    // Each corner's handles lie kappa times the radius from the arc's ends toward the corner,
    // which is why the corner coordinates are offset by (1 - kappa) of the radius.
    if (tr.width > 0)
        p.curve({r.maxX(), r.minY() + tr.height}, {r.maxX() - tr.width * (1 - kappa), r.minY()},
                {r.maxX(), r.minY() + tr.height * (1 - kappa)});
    p.line({r.maxX(), r.maxY() - br.height});
    if (br.width > 0)
        p.curve({r.maxX() - br.width, r.maxY()}, {r.maxX(), r.maxY() - br.height * (1 - kappa)},
                {r.maxX() - br.width * (1 - kappa), r.maxY()});
    p.line({r.minX() + bl.width, r.maxY()});
    if (bl.width > 0)
        p.curve({r.minX(), r.maxY() - bl.height}, {r.minX() + bl.width * (1 - kappa), r.maxY()},
                {r.minX(), r.maxY() - bl.height * (1 - kappa)});
    p.line({r.minX(), r.minY() + tl.height});
    if (tl.width > 0)
        p.curve({r.minX() + tl.width, r.minY()}, {r.minX(), r.minY() + tl.height * (1 - kappa)},
                {r.minX() + tl.width * (1 - kappa), r.minY()});
    p.close();
    return p;
}

BezierPath BezierPath::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    BezierPath p;
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
}

// Starts a subpath and remembers its point so close() can return to it.
void BezierPath::move(Point to) {
    elements_.push_back({Element::Kind::move, to, {}, {}});
    current_ = subpathStart_ = to;
}

void BezierPath::line(Point to) {
    // A line on an empty path becomes a move. As a result every path begins with a move, and
    // flattened() always has a polygon to append to.
    if (elements_.empty()) return move(to);
    elements_.push_back({Element::Kind::line, to, {}, {}});
    current_ = to;
}

void BezierPath::curve(Point to, Point c1, Point c2) {
    // A curve on an empty path first moves to the current point, which is the origin on a new
    // path.
    if (elements_.empty()) move(current_);
    elements_.push_back({Element::Kind::curve, to, c1, c2});
    current_ = to;
}

// Raises the quadratic to a cubic. Each cubic control lies two thirds of the way from its end
// point toward the quadratic control, which gives the same curve.
void BezierPath::quadCurve(Point to, Point c) {
    Point from = current_;
    curve(to, {from.x + 2.0 / 3 * (c.x - from.x), from.y + 2.0 / 3 * (c.y - from.y)},
          {to.x + 2.0 / 3 * (c.x - to.x), to.y + 2.0 / 3 * (c.y - to.y)});
}

// The sweep is made to run in the requested direction. Clockwise from 0 to -π/2 gives 3π/2;
// anticlockwise from 0 to π/2 gives -3π/2. An equal start and end gives zero sweep.
void BezierPath::addArc(Point center, double radius, double start, double end, bool clockwise) {
    constexpr double twoPi = 2 * std::numbers::pi;
    double sweep = end - start;
    if (clockwise) {
        while (sweep < 0)
            sweep += twoPi;
    } else {
        while (sweep > 0)
            sweep -= twoPi;
    }
    sweep = std::clamp(sweep, -twoPi, twoPi);
    auto at = [&](double a) { return Point{center.x + radius * std::cos(a), center.y + radius * std::sin(a)}; };
    // On a path that already has elements, the arc is joined to its start by a line instead of
    // opening a new subpath.
    if (elements_.empty())
        move(at(start));
    else
        line(at(start));
    // Each cubic covers at most a quarter turn: a sweep of 3π/2 gives three segments, and a zero
    // sweep still makes one.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))));
    double step = sweep / segments;
    // Handle length for a cubic that follows an arc of angle step. For a quarter turn this is
    // 4/3·tan(π/8)·r, about 0.552·r, the same as kappa. The handles run along the tangent (-sin a,
    // cos a); a negative step flips them.
    double k = 4.0 / 3 * std::tan(step / 4) * radius;
    for (int i = 0; i < segments; ++i) {
        double a0 = start + step * i, a1 = a0 + step;
        Point p0 = at(a0), p1 = at(a1);
        curve(p1, {p0.x - k * std::sin(a0), p0.y + k * std::cos(a0)}, {p1.x + k * std::sin(a1), p1.y - k * std::cos(a1)});
    }
}

void BezierPath::close() {
    if (elements_.empty()) return;
    // A close element stores the subpath start as its end point, so both flattened() and the
    // current point return there.
    elements_.push_back({Element::Kind::close, subpathStart_, {}, {}});
    current_ = subpathStart_;
}

// Elements are copied as they stand. The other path's current point and subpath start replace this
// path's, so a following close() returns to the other path's start.
void BezierPath::append(const BezierPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    current_ = other.current_;
    subpathStart_ = other.subpathStart_;
}

// Every stored point is transformed, including the unused control points of moves and lines, and
// so are the tracked points. Elements added later therefore continue from the transformed
// position.
void BezierPath::apply(const AffineTransform& t) {
    for (auto& e : elements_) {
        e.to = t.apply(e.to);
        e.control1 = t.apply(e.control1);
        e.control2 = t.apply(e.control2);
    }
    current_ = t.apply(current_);
    subpathStart_ = t.apply(subpathStart_);
}

// Control points are included, so the box can be larger than the drawn curve. An empty path yields
// a default rect.
Rect BezierPath::bounds() const {
    if (elements_.empty()) return {};
    double x0 = elements_[0].to.x, x1 = x0, y0 = elements_[0].to.y, y1 = y0;
    auto add = [&](Point p) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    for (const auto& e : elements_) {
        add(e.to);
        if (e.kind == Element::Kind::curve) {
            add(e.control1);
            add(e.control2);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Each move opens a polygon. A curve is sampled at 16 evenly spaced parameters starting from the
// previous element's end point, so one curve adds 16 points.
std::vector<std::vector<Point>> BezierPath::flattened() const {
    std::vector<std::vector<Point>> polygons;
    Point last;
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Element::Kind::move:
            polygons.push_back({e.to});
            break;
        case Element::Kind::line:
            polygons.back().push_back(e.to);
            break;
        case Element::Kind::curve: {
            constexpr int steps = 16;
            for (int i = 1; i <= steps; ++i) {
                double t = static_cast<double>(i) / steps, u = 1 - t;
                polygons.back().push_back(
                    {u * u * u * last.x + 3 * u * u * t * e.control1.x + 3 * u * t * t * e.control2.x + t * t * t * e.to.x,
                     u * u * u * last.y + 3 * u * u * t * e.control1.y + 3 * u * t * t * e.control2.y + t * t * t * e.to.y});
            }
            break;
        }
        case Element::Kind::close:
            // Close repeats the polygon's first point.
            if (!polygons.empty() && !polygons.back().empty()) polygons.back().push_back(polygons.back().front());
            break;
        }
        last = e.to;
    }
    return polygons;
}

// An edge crossing p's row with increasing y and a positive cross product adds one; an edge
// crossing with decreasing y and a negative cross product subtracts one. The modulo index treats
// every polygon as closed.
bool BezierPath::contains(Point p) const {
    int winding = 0;
    for (const auto& polygon : flattened()) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y) {
                if (b.y > p.y && cross > 0) ++winding;
            } else if (b.y <= p.y && cross < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

// Does nothing when no graphics context is current.
void BezierPath::fill() const {
    if (auto* context = GraphicsContext::current()) context->fill(*this);
}

void BezierPath::stroke() const {
    if (auto* context = GraphicsContext::current()) context->stroke(*this);
}

} // namespace zorvane
