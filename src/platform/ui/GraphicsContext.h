#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/DrawOperation.h"

#include <memory>
#include <vector>

namespace zorvane {

class Image;
class View;

// An offscreen drawing context. Drawing is recorded as operations a test can read; `bitmap()` rasterises the
// recorded fills and strokes (pixel centres, no anti-aliasing), enough to check where a drawing has alpha.
// A context is current from its construction until `end()` (or destruction); contexts nest.
class GraphicsContext {
  public:
    // `scale` 0 takes the main screen's scale.
    GraphicsContext(Size size, bool opaque, double scale = 0);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The innermost context not yet ended, on this thread; null when none.
    static GraphicsContext* current();

    Size size() const { return size_; }
    bool isOpaque() const { return opaque_; }
    double scale() const { return scale_; }

    Color fillColor() const { return state_.fill; }
    void setFillColor(Color c) { state_.fill = c; }
    Color strokeColor() const { return state_.stroke; }
    void setStrokeColor(Color c) { state_.stroke = c; }
    double lineWidth() const { return state_.lineWidth; }
    void setLineWidth(double width) { state_.lineWidth = width; }
    double alpha() const { return state_.alpha; }
    void setAlpha(double alpha) { state_.alpha = alpha; }

    void saveState();
    void restoreState();
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    AffineTransform transform() const { return state_.transform; }

    void fill(const Rect& rect);
    void stroke(const Rect& rect);
    void fillEllipse(const Rect& rect);
    void strokeEllipse(const Rect& rect);
    // Strokes take the path's own line width.
    void fill(const BezierPath& path);
    void stroke(const BezierPath& path);
    void draw(std::shared_ptr<const Image> image, const Rect& rect);
    void drawText(std::string text, const Rect& rect, const Font& font, Color color);
    void clear(const Rect& rect);

    // Records the view and its visible subviews: background, border, then the view's own `draw(rect)`.
    void render(View& view);

    const std::vector<DrawOperation>& operations() const { return operations_; }
    // Pixel size = size × scale, rounded up.
    Bitmap bitmap() const;
    // What was drawn so far as an image of the context's size and scale; the empty image for a context without
    // pixels.
    std::shared_ptr<const Image> image() const;

    // Stops recording and stops being current; later calls draw nothing.
    void end();
    bool isEnded() const { return ended_; }

  private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1;
        double alpha = 1;
        AffineTransform transform;
    };

    void record(DrawOperation op);

    Size size_;
    bool opaque_;
    double scale_;
    State state_;
    std::vector<State> saved_;
    std::vector<DrawOperation> operations_;
    bool ended_ = false;
};

} // namespace zorvane
