/*
 * A width and height pair with value equality and stream printing; it counts as empty when either
 * side is zero or negative.
 */
#pragma once

#include <ostream>

namespace zorvane {

struct Size {
    double width = 0;
    double height = 0;

    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << "(" << s.width << " x " << s.height << ")";
}

} // namespace zorvane
