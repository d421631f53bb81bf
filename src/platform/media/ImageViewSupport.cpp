// Tells the view toolkit what it needs to know about images (their size and frames); the toolkit itself
// does not look inside them.

#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"

namespace zorvane {

namespace {

const bool installed = [] {
    ImageView::setImageInfo(ImageView::ImageInfo{
        .size = [](const Image& image) { return zorvane::Size{image.size().width, image.size().height}; },
        .frameCount =
            [](const Image& image) { return image.images().empty() ? 1 : static_cast<int>(image.images().size()); },
        .duration = [](const Image& image) { return image.duration(); },
    });
    return true;
}();

} // namespace

} // namespace zorvane
