/*
 * Builds a source from file bytes: bytes with a GIF signature become an animation, and any others
 * become a single decoded still. A failed decode gives none. Each query is forwarded to the
 * animation when there is one.
 */
#include "platform/media/ImageSource.h"

#include "platform/media/GifAnimation.h"
#include "platform/media/Image.h"

namespace zorvane {

std::optional<ImageSource> ImageSource::make(std::span<const std::uint8_t> bytes) {
    ImageSource source;
    if (GifAnimation::matches(bytes)) {
        source.animation_ = GifAnimation::read(bytes);
        if (!source.animation_) return std::nullopt;
    } else {
        source.still_ = Image::decode(bytes);
        if (!source.still_) return std::nullopt;
    }
    return source;
}

std::size_t ImageSource::count() const {
    return animation_ ? animation_->count() : 1;
}

std::shared_ptr<const Image> ImageSource::imageAt(std::size_t index) const {
    if (animation_) return animation_->imageAt(index);
    // A still's only frame is index 0.
    return index == 0 ? still_ : nullptr;
}

std::optional<GIFProperties> ImageSource::propertiesAt(std::size_t index) const {
    if (animation_) return animation_->propertiesAt(index);
    return std::nullopt;
}

} // namespace zorvane
