/*
 * Copies a graphics context's bitmap into an RGBA image, and draws stroked ellipses through that
 * copy. outlinedEllipse opens a context of the given size and checks that it became current. It
 * then strokes the ellipse, takes a snapshot with imageFromContext and only then ends the context.
 */
#include "toolkit/ImageOperations.h"

#include "platform/media/Image.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace zorvane {
namespace {

std::uint8_t byte(double component) {
    // The component is clamped to 0…1, then rounded to the nearest byte; lround sends halves away
    // from zero, so 0.5 → 127.5 → 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

} // namespace

std::shared_ptr<const Image> imageFromContext(const GraphicsContext& context) {
    const Bitmap bitmap = context.bitmap();
    if (bitmap.width() <= 0 || bitmap.height() <= 0) return nullptr;
    Bytes pixels;
    // The buffer holds four bytes per pixel, filled row by row from y = 0, so the image's first
    // row is the bitmap's row 0.
    pixels.reserve(static_cast<std::size_t>(bitmap.width()) * bitmap.height() * 4);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const Color c = bitmap.pixel(x, y);
            pixels.insert(pixels.end(), {byte(c.redComponent()), byte(c.greenComponent()), byte(c.blueComponent()),
                                         byte(c.alpha())});
        }
    }
    return Image::make(static_cast<std::uint32_t>(bitmap.width()), static_cast<std::uint32_t>(bitmap.height()),
                       std::move(pixels), context.scale());
}

std::shared_ptr<const Image> outlinedEllipse(Size size, Color color, double lineWidth) {
    GraphicsContext context(size, false, 0.0);
    if (GraphicsContext::current() != &context) return nullptr;
    context.setStrokeColor(color);
    context.setLineWidth(lineWidth);
    const double inset = lineWidth / 2;
    // For example, a line width of 2 on a 20 × 10 image gives the rect (1, 1, 18, 8). The stroke,
    // centred on that outline, reaches exactly 0…20 and 0…10.
    context.strokeEllipse({inset, inset, size.width - lineWidth, size.height - lineWidth});
    auto image = imageFromContext(context);
    // end() comes after the snapshot, so the bitmap is read while the context is still open.
    context.end();
    return image;
}

} // namespace zorvane
