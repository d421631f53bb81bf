#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <memory>
#include <optional>
#include <string>

namespace zorvane {

class Image;

// One drawing call recorded by a graphics context, in the context's coordinates (points, after its
// current transform).
struct DrawOperation {
    enum class Kind { fillPath, strokePath, drawImage, drawText, clear };

    Kind kind = Kind::fillPath;
    BezierPath path;    // fills and strokes (rects and ellipses become paths)
    Rect rect;          // images, text and clears; the path's bounds otherwise
    Color color;        // the fill or stroke colour in effect
    double lineWidth = 1;
    std::shared_ptr<const Image> image;
    std::string text;
    std::optional<Font> font;
};

} // namespace zorvane
