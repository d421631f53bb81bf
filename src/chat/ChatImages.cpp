/*
 * Loads chat images from a bundle and prints one console line naming any image that cannot be
 * found or decoded.
 */
#include "chat/ChatImages.h"

#include "platform/foundation/Log.h"
#include "platform/media/Image.h"
#include "toolkit/GifImage.h"

#include <span>
#include <string>

namespace zorvane {
namespace {

void reportMissing(std::string_view name) {
    Log::print("Image \"" + std::string(name) + "\" is not in the library's bundle");
}

} // namespace

std::shared_ptr<const Image> chatImage(std::string_view name, const Bundle& bundle) {
    auto image = Image::named(name, bundle);
    if (!image) reportMissing(name);
    return image;
}

std::shared_ptr<const Image> chatAnimatedGif(std::string_view name, const Bundle& bundle) {
    std::shared_ptr<const Image> image;
    // Only a file whose path ends in .gif is read and decoded. Any other extension, unreadable
    // contents or failed decoding leaves the image null, and the failure is reported.
    if (auto file = bundle.image(name); file && file->path.extension() == ".gif")
        if (auto bytes = bundle.contents(file->path))
            image = GifImage::gif(std::span<const std::uint8_t>(*bytes));
    if (!image) reportMissing(name);
    return image;
}

} // namespace zorvane
