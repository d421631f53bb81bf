#pragma once

#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"

#include <ostream>

namespace zorvane {

// A 2D transform [a b; c d] with translation (tx, ty); a point maps to (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform rotation(double angle);

    constexpr bool isIdentity() const { return *this == AffineTransform{}; }
    // This transform followed by `other`.
    constexpr AffineTransform concatenating(const AffineTransform& o) const {
        return {a * o.a + b * o.c,          a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d,          tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }
    AffineTransform translatedBy(double x, double y) const { return translation(x, y).concatenating(*this); }
    AffineTransform rotatedBy(double angle) const { return rotation(angle).concatenating(*this); }
    AffineTransform inverted() const;

    constexpr Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The smallest rect holding the transformed corners.
    Rect apply(const Rect& r) const;

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const AffineTransform& t) {
    return out << "[" << t.a << " " << t.b << " " << t.c << " " << t.d << " " << t.tx << " " << t.ty << "]";
}

} // namespace zorvane
