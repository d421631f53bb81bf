// Arbitrary bytes through the image decoders: nothing may crash, leak, print or trip a sanitizer, and
// whatever decodes must be a consistent bitmap within the limits.

#include "platform/media/Image.h"
#include "platform/media/ImageSource.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace zorvane;

namespace {

void checkImage(const std::shared_ptr<const Image>& image) {
    if (!image) return;
    const std::uint64_t width = image->pixelWidth(), height = image->pixelHeight();
    if (width == 0 || height == 0 || width > Image::maxDimension || height > Image::maxDimension ||
        width * height > Image::maxPixels || image->pixels().size() != width * height * 4)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    const auto image = Image::decode(bytes);
    checkImage(image);

    const auto source = ImageSource::make(bytes);
    if (!source) return 0;
    if (source->count() == 0) std::abort();
    for (std::size_t i = 0; i < source->count(); ++i) {
        const auto frame = source->imageAt(i);
        if (!frame) std::abort(); // every counted frame composites
        checkImage(frame);
        (void)source->propertiesAt(i);
    }
    // The first frame of a source and the decoded image are the same picture.
    const auto first = source->imageAt(0);
    if (!image || image->pixels() != first->pixels()) std::abort();
    return 0;
}
