#include "platform/media/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/media/GifAnimation.h"
#include "platform/media/ImageSource.h"
#include "platform/media/JpegCodec.h"
#include "platform/media/PngCodec.h"

#include <cmath>
#include <string_view>

namespace zorvane {

namespace {

// A frame without a delay of its own shows for the clamped minimum.
constexpr double defaultFrameDelay = 0.1;

std::uint32_t bigEndian(const std::uint8_t* p, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | p[i];
    return value;
}

// Walks the markers up to the first frame header (SOF0-SOF15, save DHT, JPG and DAC, which share the range).
std::optional<std::uint64_t> jpegDeclaredPixels(std::span<const std::uint8_t> bytes) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        // Only the segments the decoder itself steps over by their length are stepped over here: anything
        // else (a stuffed 0x00, a marker out of place) is a header this walk cannot vouch for, and the
        // picture counts as one of unknown size rather than as the size a later, planted frame header claims.
        const bool lengthSegment = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDB ||
                                   marker == 0xC4 || marker == 0xCC || marker == 0xDD;
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!lengthSegment && !frameHeader) return std::nullopt;
        const std::uint32_t length = bigEndian(bytes.data() + at + 2, 2);
        if (length < 2) return std::nullopt;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 7 || at + 9 > bytes.size()) return std::nullopt;
            return std::uint64_t{bigEndian(bytes.data() + at + 5, 2)} * bigEndian(bytes.data() + at + 7, 2);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> Image::declaredPixels(std::span<const std::uint8_t> bytes) {
    if (PngCodec::matches(bytes)) {
        // The signature, then IHDR's length and type, then its width and height.
        if (bytes.size() < 24 ||
            std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12, 4) != "IHDR")
            return std::nullopt;
        return std::uint64_t{bigEndian(bytes.data() + 16, 4)} * bigEndian(bytes.data() + 20, 4);
    }
    if (JpegCodec::matches(bytes)) return jpegDeclaredPixels(bytes);
    if (GifAnimation::matches(bytes)) {
        if (bytes.size() < 10) return std::nullopt;
        const auto littleEndian16 = [&](std::size_t at) {
            return std::uint64_t{bytes[at]} | std::uint64_t{bytes[at + 1]} << 8;
        };
        return littleEndian16(6) * littleEndian16(8);
    }
    return std::nullopt;
}

std::shared_ptr<const Image> Image::make(std::uint32_t pixelWidth, std::uint32_t pixelHeight, Bytes pixels,
                                         double scale) {
    if (pixelWidth == 0 || pixelHeight == 0 || pixelWidth > maxDimension || pixelHeight > maxDimension ||
        std::uint64_t{pixelWidth} * pixelHeight > maxPixels)
        return nullptr;
    if (pixels.size() != std::size_t{pixelWidth} * pixelHeight * 4) return nullptr;
    if (!std::isfinite(scale) || scale <= 0) return nullptr;
    auto image = std::make_shared<Image>();
    image->width_ = pixelWidth;
    image->height_ = pixelHeight;
    image->scale_ = scale;
    image->pixels_ = std::move(pixels);
    return image;
}

std::shared_ptr<const Image> Image::decode(std::span<const std::uint8_t> bytes) {
    if (PngCodec::matches(bytes)) return PngCodec::decode(bytes);
    if (JpegCodec::matches(bytes)) return JpegCodec::decode(bytes);
    if (GifAnimation::matches(bytes)) {
        const auto animation = GifAnimation::read(bytes, 1);
        return animation ? animation->imageAt(0) : nullptr;
    }
    return nullptr;
}

std::shared_ptr<const Image> Image::animated(std::vector<std::shared_ptr<const Image>> frames,
                                             double duration) {
    if (frames.empty() || !std::isfinite(duration) || duration < 0) return nullptr;
    for (const auto& frame : frames) {
        if (!frame) return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->frames_ = std::move(frames);
    image->duration_ = duration;
    return image;
}

std::shared_ptr<const Image> Image::named(std::string_view name, const Bundle& bundle,
                                          double preferredScale) {
    const auto file = bundle.image(name, preferredScale);
    if (!file) return nullptr;
    const auto bytes = bundle.contents(file->path);
    if (!bytes) return nullptr;
    const auto source = ImageSource::make(*bytes);
    if (!source) return nullptr;

    const auto withScale = [&](const std::shared_ptr<const Image>& image) -> std::shared_ptr<const Image> {
        if (!image || file->scale == 1) return image;
        return make(image->pixelWidth(), image->pixelHeight(), image->pixels(), file->scale);
    };
    if (source->count() == 1) return withScale(source->imageAt(0));

    std::vector<std::shared_ptr<const Image>> frames;
    double duration = 0;
    for (std::size_t i = 0; i < source->count(); ++i) {
        auto frame = withScale(source->imageAt(i));
        if (!frame) return nullptr;
        frames.push_back(std::move(frame));
        const auto properties = source->propertiesAt(i);
        duration += properties && properties->clampedDelay ? *properties->clampedDelay : defaultFrameDelay;
    }
    return animated(std::move(frames), duration);
}

std::uint32_t Image::pixelWidth() const {
    return frames_.empty() ? width_ : frames_.front()->pixelWidth();
}
std::uint32_t Image::pixelHeight() const {
    return frames_.empty() ? height_ : frames_.front()->pixelHeight();
}
double Image::scale() const {
    return frames_.empty() ? scale_ : frames_.front()->scale();
}

Image::Size Image::size() const {
    return {pixelWidth() / scale(), pixelHeight() / scale()};
}

const Bytes& Image::pixels() const {
    return frames_.empty() ? pixels_ : frames_.front()->pixels();
}

std::optional<Bytes> Image::jpegData(double quality) const {
    if (!frames_.empty()) return frames_.front()->jpegData(quality);
    return JpegCodec::encode(*this, quality);
}

std::optional<Bytes> Image::pngData() const {
    if (!frames_.empty()) return frames_.front()->pngData();
    return PngCodec::encode(*this);
}

} // namespace zorvane
