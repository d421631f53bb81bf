#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Rect.h"

#include <vector>

namespace zorvane {

// A path of lines and cubic curves, in the coordinates of the view or context it is drawn in (y grows
// downwards). `fill()` and `stroke()` draw into the current graphics context in its current colours.
class BezierPath {
  public:
    struct Element {
        enum class Kind { move, line, curve, close };
        Kind kind = Kind::move;
        Point to;
        Point control1; // curves only
        Point control2;
        friend bool operator==(const Element&, const Element&) = default;
    };

    BezierPath() = default;
    static BezierPath rect(const Rect& rect);
    static BezierPath oval(const Rect& rect);
    static BezierPath roundedRect(const Rect& rect, double cornerRadius);
    // Rounds only the corners in `corners` (the layer's corner bits: 1 top-left, 2 top-right, 4 bottom-left,
    // 8 bottom-right).
    static BezierPath roundedRect(const Rect& rect, unsigned corners, Size radii);
    // From `startAngle` to `endAngle` (radians); clockwise on screen means increasing angles.
    static BezierPath arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    void move(Point to);
    void line(Point to);
    void curve(Point to, Point control1, Point control2);
    void quadCurve(Point to, Point control);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void close();
    void append(const BezierPath& other);
    void apply(const AffineTransform& transform);

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    Point currentPoint() const { return current_; }
    // The box of every point, control points included.
    Rect bounds() const;

    // Nonzero winding of the path flattened to polygons.
    bool contains(Point p) const;
    // The path as polygons, curves cut into short lines; one polygon per subpath.
    std::vector<std::vector<Point>> flattened() const;

    // Record into GraphicsContext::current(); nothing happens without one.
    void fill() const;
    void stroke() const;

    friend bool operator==(const BezierPath&, const BezierPath&) = default;

  private:
    std::vector<Element> elements_;
    double lineWidth_ = 1;
    Point current_;
    Point subpathStart_;
};

} // namespace zorvane
