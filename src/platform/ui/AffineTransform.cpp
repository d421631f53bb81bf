/*
 * Transform math that needs `<cmath>` or a loop: rotation, inversion and the bounding rect of a
 * transformed rect.
 */
#include "platform/ui/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace zorvane {

AffineTransform AffineTransform::rotation(double angle) {
    double s = std::sin(angle), co = std::cos(angle);
    // Maps (1, 0) to (cos, sin), so a positive angle in radians turns the x axis toward the y
    // axis.
    return {co, s, -s, co, 0, 0};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    if (det == 0) return *this; // singular: left as is, as the platform does
    // For example, translation(5, 0) has det 1, so its new tx is (0·0 − 1·5) / 1 = −5.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
    Point corners[] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                       apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    // Seeding min and max from the first corner avoids sentinels. Rotating {0, 0, 2, 1} by π/2
    // maps the corners to (0,0), (0,2), (−1,0) and (−1,2), which gives {−1, 0, 1, 2}.
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace zorvane
