/*
 * Paints a colour over one pixel using straight-alpha source-over. Half-transparent red over
 * opaque blue gives alpha 1 with red and blue at 0.5 each; a zero result alpha stores clear.
 */
#include "platform/ui/Bitmap.h"

namespace zorvane {

void Bitmap::blend(int x, int y, Color c) {
    Color d = pixel(x, y);
    double a = c.alpha() + d.alpha() * (1 - c.alpha());
    if (a <= 0) return setPixel(x, y, Color::clear());
    auto mix = [&](double s, double t) { return (s * c.alpha() + t * d.alpha() * (1 - c.alpha())) / a; };
    setPixel(x, y, Color(mix(c.redComponent(), d.redComponent()), mix(c.greenComponent(), d.greenComponent()), mix(c.blueComponent(), d.blueComponent()), a));
}

} // namespace zorvane
