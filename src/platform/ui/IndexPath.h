#pragma once

#include <compare>
#include <ostream>

namespace zorvane {

// A row (tables) or an item (collections) within a section. Both lists have one section in the widget.
struct IndexPath {
    int row = 0;
    int section = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(int row, int section) : row(row), section(section) {}

    constexpr int item() const { return row; }
    static constexpr IndexPath forItem(int item, int section = 0) { return {item, section}; }

    friend constexpr auto operator<=>(const IndexPath& a, const IndexPath& b) {
        if (auto c = a.section <=> b.section; c != 0) return c;
        return a.row <=> b.row;
    }
    friend constexpr bool operator==(const IndexPath&, const IndexPath&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const IndexPath& p) {
    return out << "[" << p.section << ", " << p.row << "]";
}

} // namespace zorvane
