#pragma once

#include "platform/media/GIFProperties.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zorvane {

class GifAnimation;
class Image;

// The frames of an image file. A GIF has one frame per image in the file, each a full canvas image;
// PNG and JPEG have one frame and no GIF properties. Copies share the decoded data.
class ImageSource {
  public:
    // None for bytes that are not a PNG, JPEG or GIF that decodes (see Image::decode, GifAnimation).
    static std::optional<ImageSource> make(std::span<const std::uint8_t> bytes);

    std::size_t count() const;
    // Null past the end.
    std::shared_ptr<const Image> imageAt(std::size_t index) const;
    // None past the end and for PNG and JPEG.
    std::optional<GIFProperties> propertiesAt(std::size_t index) const;

  private:
    ImageSource() = default;

    std::shared_ptr<const Image> still_;
    std::shared_ptr<const GifAnimation> animation_;
};

} // namespace zorvane
