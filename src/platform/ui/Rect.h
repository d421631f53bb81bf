/*
 * A rectangle as an origin and a size, with edge accessors and the set operations used for frames
 * and bounds. Edges are computed straight from origin and size, so a negative width puts maxX left
 * of minX.
 */
#pragma once

#include "platform/ui/EdgeInsets.h"
#include "platform/ui/Point.h"
#include "platform/ui/Size.h"

#include <algorithm>
#include <ostream>

namespace zorvane {

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    constexpr double x() const { return origin.x; }
    constexpr double y() const { return origin.y; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    constexpr double minX() const { return origin.x; }
    constexpr double minY() const { return origin.y; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double maxY() const { return origin.y + size.height; }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr Point center() const { return {midX(), midY()}; }
    constexpr bool isEmpty() const { return size.isEmpty(); }

    // Half-open, so two rects that share an edge never both contain a point on it.
    constexpr bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The comparisons are strict, so rects that only touch don't intersect: for {0,0,10,10} and
    // {10,0,5,5}, the test 10 < 10 fails.
    constexpr bool intersects(const Rect& o) const {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
    constexpr Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    // Shrinks both sides by the same amount: {0,0,100,50}.insetBy(10,5) is {10,5,80,40}, and a
    // negative dx or dy grows the rect instead.
    constexpr Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    constexpr Rect inset(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - e.horizontal(), size.height - e.vertical()};
    }
    // The smallest rect covering both: {0,0,10,10} with {20,5,5,5} gives {0,0,25,10}.
    Rect united(const Rect& o) const {
        double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
        return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
    }
    Rect intersection(const Rect& o) const {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // No overlap, touching edges included, gives the default empty rect at 0,0 rather than a
        // negative size.
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "{" << r.origin << ", " << r.size << "}";
}

} // namespace zorvane
