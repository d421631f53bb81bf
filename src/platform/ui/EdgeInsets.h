/*
 * Insets for a rectangle's four edges, with per-axis sums that layouts subtract from the room
 * available, equality, and printing in top, left, bottom, right order.
 */
#pragma once

#include <ostream>

namespace zorvane {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr double horizontal() const { return left + right; }
    constexpr double vertical() const { return top + bottom; }
    friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const EdgeInsets& e) {
    return out << "{" << e.top << ", " << e.left << ", " << e.bottom << ", " << e.right << "}";
}

} // namespace zorvane
