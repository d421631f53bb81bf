#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Size.h"

#include <memory>

namespace zorvane {

class GraphicsContext;
class Image;

// An ellipse stroked inside an image of `size` (at the screen's scale): the stroke is inset by half the
// line width, so all of it lies inside the image. None when no drawing context can be made.
std::shared_ptr<const Image> outlinedEllipse(Size size, Color color, double lineWidth = 1.0);

// What `context` has drawn so far, as an image at the context's scale; none for an empty context.
std::shared_ptr<const Image> imageFromContext(const GraphicsContext& context);

} // namespace zorvane
