#pragma once

#include <ostream>

namespace zorvane {

// A position in points, in the coordinate space of whichever view or layer it belongs to.
struct Point {
    double x = 0;
    double y = 0;

    constexpr Point operator+(Point other) const { return {x + other.x, y + other.y}; }
    constexpr Point operator-(Point other) const { return {x - other.x, y - other.y}; }
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

} // namespace zorvane
