#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace zorvane {

class Image;

// Shows an image (none allowed): its size is the view's intrinsic content size, and an animated image's frame
// follows the main loop's clock from when it was set or started.
class ImageView : public View {
    ZORVANE_OBJECT(ImageView)
  public:
    ImageView();
    explicit ImageView(std::shared_ptr<const Image> image);

    std::shared_ptr<const Image> image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    std::shared_ptr<const Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<const Image> image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Animated images play while animating; a new image starts playing at once.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The frame on screen now: 0 for a still image or when stopped.
    int displayedFrameIndex() const;

    Size intrinsicContentSize() const override;
    void draw(Rect rect) override;

  private:
    std::shared_ptr<const Image> image_;
    std::shared_ptr<const Image> highlightedImage_;
    bool highlighted_ = false;
    bool animating_ = false;
    double animationStart_ = 0;
};

} // namespace zorvane
