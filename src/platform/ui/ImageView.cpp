#include "platform/ui/ImageView.h"

#include "platform/runloop/MainLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/MainThread.h"

#include <cmath>

namespace zorvane {
namespace {

ImageView::ImageInfo& info() {
    static ImageView::ImageInfo imageInfo;
    return imageInfo;
}

} // namespace

void ImageView::setImageInfo(ImageInfo imageInfo) { info() = std::move(imageInfo); }

ImageView::ImageView() {
    registerProperty<std::shared_ptr<const Image>>("image", [this] { return image(); },
                                                   [this](std::shared_ptr<const Image> v) { setImage(std::move(v)); });
    registerProperty<bool>("isHighlighted", [this] { return isHighlighted(); }, [this](bool v) { setHighlighted(v); });
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView() { setImage(std::move(image)); }

void ImageView::setImage(std::shared_ptr<const Image> image) {
    assertMainThread();
    image_ = std::move(image);
    animating_ = image_ && info().frameCount && info().frameCount(*image_) > 1;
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
    if (!animating_ || !image_ || !info().frameCount || !info().duration) return 0;
    int frames = info().frameCount(*image_);
    double duration = info().duration(*image_);
    if (frames <= 1 || duration <= 0) return 0;
    double elapsed = std::fmod(MainLoop::shared().clock().uptime() - animationStart_, duration);
    return std::min(frames - 1, static_cast<int>(elapsed / (duration / frames)));
}

Size ImageView::intrinsicContentSize() const {
    if (!image_ || !info().size) return {noIntrinsicMetric, noIntrinsicMetric};
    return info().size(*image_);
}

void ImageView::draw(Rect rect) {
    auto shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    if (auto* context = GraphicsContext::current(); context && shown) context->draw(shown, rect);
}

} // namespace zorvane
