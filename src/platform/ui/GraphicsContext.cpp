/*
 * Records drawing calls as operations, each with the current state's transform and alpha already
 * applied, and rasterises fills, strokes and clears on demand. A thread-local stack tracks the
 * current context: construction pushes and end removes. saveState and restoreState copy the whole
 * state, and render relies on them so each view's translation and alpha reach only that view and
 * its subviews.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/media/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace zorvane {
namespace {

std::vector<GraphicsContext*>& stack() {
    // It is per thread, so contexts on different threads never see each other as current.
    thread_local std::vector<GraphicsContext*> contexts;
    return contexts;
}

double distanceToSegment(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // t is p projected onto the segment and clamped to its ends; a zero-length segment measures to
    // a. Example: a (0,0), b (10,0), p (5,3) gives t 0.5 and distance 3.
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    double cx = a.x + t * dx - p.x, cy = a.y + t * dy - p.y;
    return std::sqrt(cx * cx + cy * cy);
}

} // namespace

GraphicsContext::GraphicsContext(Size size, bool opaque, double scale)
    : size_(size), opaque_(opaque), scale_(scale > 0 ? scale : Screen::main().scale()) {
    stack().push_back(this);
}

GraphicsContext::~GraphicsContext() { end(); }

GraphicsContext* GraphicsContext::current() { return stack().empty() ? nullptr : stack().back(); }

void GraphicsContext::end() {
    if (ended_) return;
    ended_ = true;
    auto& s = stack();
    // Removes this context wherever it sits in the stack, so ending an outer context before an
    // inner one leaves the inner one current.
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
}

void GraphicsContext::saveState() { saved_.push_back(state_); }

void GraphicsContext::restoreState() {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
}

void GraphicsContext::translate(double dx, double dy) {
    // The translation is combined with the existing transform rather than replacing it, so nested
    // translations accumulate.
    state_.transform = AffineTransform::translation(dx, dy).concatenating(state_.transform);
}

void GraphicsContext::scaleBy(double sx, double sy) {
    state_.transform = AffineTransform::scale(sx, sy).concatenating(state_.transform);
}

void GraphicsContext::record(DrawOperation op) {
    if (ended_) return;
    operations_.push_back(std::move(op));
}

void GraphicsContext::fill(const Rect& rect) { fill(BezierPath::rect(rect)); }

void GraphicsContext::stroke(const Rect& rect) {
    auto path = BezierPath::rect(rect);
    path.setLineWidth(state_.lineWidth);
    stroke(path);
}

void GraphicsContext::fillEllipse(const Rect& rect) { fill(BezierPath::oval(rect)); }

void GraphicsContext::strokeEllipse(const Rect& rect) {
    auto path = BezierPath::oval(rect);
    path.setLineWidth(state_.lineWidth);
    stroke(path);
}

void GraphicsContext::fill(const BezierPath& path) {
    BezierPath p = path;
    p.apply(state_.transform);
    Rect bounds = p.bounds();
    // The path is stored already transformed, so its bounds and the bitmap pass both work in
    // context coordinates. The fill colour's own alpha is multiplied by the state alpha: 0.5 × 0.5
    // gives 0.25.
    record({DrawOperation::Kind::fillPath, std::move(p), bounds, state_.fill.withAlpha(state_.fill.alpha() * state_.alpha),
            1, nullptr, {}, std::nullopt});
}

void GraphicsContext::stroke(const BezierPath& path) {
    BezierPath p = path;
    p.apply(state_.transform);
    Rect bounds = p.bounds();
    // The recorded width is the passed path's own, not the state's line width, and the transform
    // does not scale it.
    record({DrawOperation::Kind::strokePath, std::move(p), bounds,
            state_.stroke.withAlpha(state_.stroke.alpha() * state_.alpha), path.lineWidth(), nullptr, {}, std::nullopt});
}

void GraphicsContext::draw(std::shared_ptr<const Image> image, const Rect& rect) {
    record({DrawOperation::Kind::drawImage, {}, state_.transform.apply(rect), Color::white().withAlpha(state_.alpha), 1,
            std::move(image), {}, std::nullopt});
}

void GraphicsContext::drawText(std::string text, const Rect& rect, const Font& font, Color color) {
    record({DrawOperation::Kind::drawText, {}, state_.transform.apply(rect), color.withAlpha(color.alpha() * state_.alpha),
            1, nullptr, std::move(text), font});
}

void GraphicsContext::clear(const Rect& rect) {
    record({DrawOperation::Kind::clear, BezierPath::rect(state_.transform.apply(rect)), state_.transform.apply(rect),
            Color::clear(), 1, nullptr, {}, std::nullopt});
}

void GraphicsContext::render(View& view) {
    // A hidden or fully transparent view skips its whole subtree, subviews included.
    if (view.isHidden() || view.alpha() <= 0) return;
    saveState();
    Rect frame = view.frame();
    // Moves the origin to the frame, then back by the bounds origin, so drawing in bounds
    // coordinates lands inside the frame. A bounds origin of (0,20) shifts the content up by 20.
    translate(frame.minX() - view.bounds().minX(), frame.minY() - view.bounds().minY());
    // Alpha multiplies down the tree: a 0.5 view inside a 0.5 parent draws at 0.25.
    state_.alpha *= view.alpha();
    Rect bounds = view.bounds();
    Layer& layer = view.layer();
    auto shape = layer.cornerRadius() > 0
                     ? BezierPath::roundedRect(bounds, layer.maskedCorners(), {layer.cornerRadius(), layer.cornerRadius()})
                     : BezierPath::rect(bounds);
    // The layer's own colour: a view may report another colour as its background (a bubble reports its fill)
    // while its layer stays clear.
    if (auto background = layer.backgroundColor()) {
        Color previous = state_.fill;
        state_.fill = *background;
        fill(shape);
        state_.fill = previous;
    }
    view.draw(bounds);
    // Iterates over a copy, so a draw that changes the subview list does not invalidate the loop.
    for (const auto& subview : std::vector(view.subviews()))
        render(*subview);
    // The border is stroked after the subviews, so it lies on top of them.
    if (layer.borderWidth() > 0) {
        Color previous = state_.stroke;
        state_.stroke = layer.borderColor();
        shape.setLineWidth(layer.borderWidth());
        stroke(shape);
        state_.stroke = previous;
    }
    restoreState();
}

Bitmap GraphicsContext::bitmap() const {
    // Example: 10.2 × 5 points at scale 2 give 21 × 10 pixels.
    int w = static_cast<int>(std::ceil(size_.width * scale_)), h = static_cast<int>(std::ceil(size_.height * scale_));
    Bitmap bitmap(w, h, opaque_ ? Color::black() : Color::clear());
    for (const auto& op : operations_) {
        // Images and text have no pixels here; only path-backed operations are rasterised.
        if (op.kind != DrawOperation::Kind::fillPath && op.kind != DrawOperation::Kind::strokePath &&
            op.kind != DrawOperation::Kind::clear)
            continue;
        auto polygons = op.path.flattened();
        double half = op.lineWidth / 2;
        // A stroke's rectangle is the path's bounds, so it grows by half the line width on each
        // side to reach the outer edge of the line.
        Rect box = op.kind == DrawOperation::Kind::strokePath ? op.rect.insetBy(-half, -half) : op.rect;
        int x0 = std::max(0, static_cast<int>(std::floor(box.minX() * scale_)));
        int y0 = std::max(0, static_cast<int>(std::floor(box.minY() * scale_)));
        int x1 = std::min(w, static_cast<int>(std::ceil(box.maxX() * scale_)));
        int y1 = std::min(h, static_cast<int>(std::ceil(box.maxY() * scale_)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Each pixel is tested at its centre, converted back to points, so a pixel is
                // either fully covered or not at all.
                Point p{(x + 0.5) / scale_, (y + 0.5) / scale_};
                bool covered = false;
                if (op.kind == DrawOperation::Kind::strokePath) {
                    for (const auto& polygon : polygons)
                        for (std::size_t i = 0; i + 1 < polygon.size() && !covered; ++i)
                            covered = distanceToSegment(p, polygon[i], polygon[i + 1]) <= half;
                } else {
                    covered = op.path.contains(p);
                }
                if (!covered) continue;
                // A clear overwrites the pixel, while a fill or stroke blends over whatever
                // earlier operations left.
                if (op.kind == DrawOperation::Kind::clear)
                    bitmap.setPixel(x, y, Color::clear());
                else
                    bitmap.blend(x, y, op.color);
            }
    }
    return bitmap;
}

std::shared_ptr<const Image> GraphicsContext::image() const {
    const Bitmap pixels = bitmap();
    if (pixels.width() <= 0 || pixels.height() <= 0) return std::make_shared<const Image>();
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(pixels.width()) * pixels.height() * 4);
    // Each channel is clamped to 0–1 and rounded, so 0.5 becomes 128. Pixels are written as RGBA
    // bytes, row by row.
    auto channel = [](double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const Color c = pixels.pixel(x, y);
            for (double v : {c.redComponent(), c.greenComponent(), c.blueComponent(), c.alpha()}) bytes.push_back(channel(v));
        }
    auto image = Image::make(static_cast<std::uint32_t>(pixels.width()), static_cast<std::uint32_t>(pixels.height()),
                             std::move(bytes), scale_);
    return image ? image : std::make_shared<const Image>();
}

} // namespace zorvane
