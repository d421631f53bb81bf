#pragma once

#include "platform/media/GIFProperties.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Image;
class ImageSource;
class ImageView;

// Animated images from GIF bytes, played by any image view at one fixed frame rate: each frame's delay
// is brought to whole milliseconds and the frame is repeated delay / gcd(all delays) times. No cache:
// every call reads and decodes again. A reader that fails prints one line tagged "GifImage:" and gives
// no image.
class GifImage {
  public:
    // One decoded frame and its delay in seconds; a frame that could not be decoded has no image.
    struct Frame {
        std::shared_ptr<const Image> image;
        double delay = 0.1;
    };

    // The delay given to frames that state none, or none usable.
    static constexpr double defaultDelay = 0.1;

    // "<name>.gif" of the host application's main bundle (not the library's own bundle).
    static std::shared_ptr<const Image> gif(std::string_view name);
    // A data asset of the main bundle.
    static std::shared_ptr<const Image> gifAsset(std::string_view asset);
    // The content at a URL, read synchronously; only local (file) URLs can be read that way.
    static std::shared_ptr<const Image> gifURL(std::string_view url);
    static std::shared_ptr<const Image> gif(std::span<const std::uint8_t> data);

    static std::shared_ptr<const Image> animatedImageWithSource(const ImageSource& source);
    // The animation of these frames, in order. A frame without an image is left out together with its
    // delay, so the frames after it keep their own delays. None when no frame has an image.
    static std::shared_ptr<const Image> animatedImage(const std::vector<Frame>& frames);

    // The frame's delay in seconds: its unclamped GIF delay, or the clamped one when the unclamped is 0
    // (or missing); 0.1 for a frame without GIF properties or without a positive delay.
    static double delayForImageAtIndex(std::size_t index, const ImageSource& source);
    static double delayForProperties(const std::optional<GIFProperties>& properties);
    // The delay in whole milliseconds, truncated. A delay that comes to less than 1 ms (or is not a
    // finite number of milliseconds) counts as the default 100 ms: a zero would leave the frame rate
    // without a common divisor.
    static std::int64_t milliseconds(double delay);

    // Greatest common divisor; an absent value gives the other (0 when both are absent).
    static std::int64_t gcdForPair(std::optional<std::int64_t> a, std::optional<std::int64_t> b);
    // 1 for an empty list.
    static std::int64_t gcdForArray(const std::vector<std::int64_t>& values);

    // Decode on a worker queue, then set the view's image on the main queue (none clears it). The view is
    // kept alive until then.
    static void loadGif(const std::shared_ptr<ImageView>& view, std::string name);
    static void loadGifAsset(const std::shared_ptr<ImageView>& view, std::string asset);
};

} // namespace zorvane
