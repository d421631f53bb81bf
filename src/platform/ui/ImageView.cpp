/*
 * Shows one image, or its highlighted image while highlighted. The frame on screen is derived from
 * the main loop's uptime since the image was set or animation started. Setting an image also asks
 * for a redraw and a new intrinsic size.
 */
#include "platform/ui/ImageView.h"

#include "platform/media/Image.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/MainThread.h"

#include <cmath>

namespace zorvane {
namespace {

// A still image has no frame list and counts as one frame.
int frameCount(const Image& image) { return image.images().empty() ? 1 : static_cast<int>(image.images().size()); }

} // namespace

ImageView::ImageView() {
    registerProperty<std::shared_ptr<const Image>>("image", [this] { return image(); },
                                                   [this](std::shared_ptr<const Image> v) { setImage(std::move(v)); });
    registerProperty<bool>("isHighlighted", [this] { return isHighlighted(); }, [this](bool v) { setHighlighted(v); });
    // Image views ignore touches until a caller turns interaction back on.
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView() { setImage(std::move(image)); }

void ImageView::setImage(std::shared_ptr<const Image> image) {
    assertMainThread();
    image_ = std::move(image);
    // Only an image of two or more frames starts animating; a still image or none stops it.
    animating_ = image_ && frameCount(*image_) > 1;
    animationStart_ = MainLoop::shared().clock().uptime();
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void ImageView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    animationStart_ = MainLoop::shared().clock().uptime();
}

void ImageView::stopAnimating() { animating_ = false; }

int ImageView::displayedFrameIndex() const {
    if (!animating_ || !image_) return 0;
    int frames = frameCount(*image_);
    double duration = image_->duration();
    if (frames <= 1 || duration <= 0) return 0;
    // Example: 4 frames over 2 seconds, read 5.1 seconds after the start. 5.1 mod 2 is 1.1, and
    // each frame lasts 0.5, so the result is frame 2.
    double elapsed = std::fmod(MainLoop::shared().clock().uptime() - animationStart_, duration);
    return std::min(frames - 1, static_cast<int>(elapsed / (duration / frames)));
}

Size ImageView::intrinsicContentSize() const {
    if (!image_) return {noIntrinsicMetric, noIntrinsicMetric};
    return {image_->size().width, image_->size().height};
}

void ImageView::draw(Rect rect) {
    auto shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    if (auto* context = GraphicsContext::current(); context && shown) context->draw(shown, rect);
}

} // namespace zorvane
