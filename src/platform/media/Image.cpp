#include "platform/media/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/media/GifAnimation.h"
#include "platform/media/ImageSource.h"
#include "platform/media/JpegCodec.h"
#include "platform/media/PngCodec.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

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

// A JPEG's frame header (SOFn) and whether its first scan holds every component (a sequential file decoded
// in one pass needs no coefficient buffer).
struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool progressive = false;
    bool firstScanInterleaved = false;
    std::vector<std::pair<int, int>> sampling; // horizontal, vertical per component
};

// Walks the markers up to the first frame header (SOF0-SOF15, save DHT, JPG and DAC, which share the range),
// and, when `toFirstScan`, on to the first scan header.
std::optional<JpegFrame> jpegFrame(std::span<const std::uint8_t> bytes, bool toFirstScan) {
    std::optional<JpegFrame> frame;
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
        const bool scanHeader = marker == 0xDA && frame;
        if (!lengthSegment && !frameHeader && !scanHeader) return std::nullopt;
        const std::uint32_t length = bigEndian(bytes.data() + at + 2, 2);
        if (length < 2) return std::nullopt;
        if (frameHeader) {
            if (frame || length < 7 || at + 9 > bytes.size()) return std::nullopt;
            frame = JpegFrame{};
            frame->height = bigEndian(bytes.data() + at + 5, 2);
            frame->width = bigEndian(bytes.data() + at + 7, 2);
            frame->progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            if (!toFirstScan) return frame;
            if (at + 10 > bytes.size()) return std::nullopt;
            const std::size_t components = bytes[at + 9];
            if (length < 8 + 3 * components || at + 10 + 3 * components > bytes.size()) return std::nullopt;
            for (std::size_t c = 0; c < components; ++c) {
                const std::uint8_t factors = bytes[at + 11 + 3 * c];
                frame->sampling.emplace_back(std::max(factors >> 4, 1), std::max(factors & 0x0F, 1));
            }
        } else if (scanHeader) {
            if (at + 5 > bytes.size()) return std::nullopt;
            frame->firstScanInterleaved = bytes[at + 4] >= frame->sampling.size();
            return frame;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

// The decoded pixels and, for a file whose scans each hold part of the picture, libjpeg's whole-image
// coefficient buffer: 64 two-byte coefficients a block, blocks rounded up to whole sampling units. Beside
// that, a few block rows of samples per component.
std::optional<std::uint64_t> jpegDecodeBytes(std::span<const std::uint8_t> bytes) {
    const auto frame = jpegFrame(bytes, true);
    if (!frame || frame->sampling.empty()) return std::nullopt;
    const std::uint64_t width = frame->width, height = frame->height;
    int maxH = 1, maxV = 1;
    for (const auto& [h, v] : frame->sampling)
        maxH = std::max(maxH, h), maxV = std::max(maxV, v);
    std::uint64_t bytesNeeded = width * height * 4;
    const bool wholeImageCoefficients = frame->progressive || !frame->firstScanInterleaved;
    for (const auto& [h, v] : frame->sampling) {
        const std::uint64_t blocksWide = roundUp((roundUp(width * h, maxH) / maxH + 7) / 8, h);
        const std::uint64_t blocksHigh = roundUp((roundUp(height * v, maxV) / maxV + 7) / 8, v);
        if (wholeImageCoefficients) bytesNeeded += blocksWide * blocksHigh * 64 * 2;
        // Sample rows for upsampling and colour conversion: a few sampling units' worth.
        bytesNeeded += blocksWide * 8 * static_cast<std::uint64_t>(maxV) * 8 * 4;
    }
    return bytesNeeded;
}

} // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> Image::declaredSize(std::span<const std::uint8_t> bytes) {
    if (PngCodec::matches(bytes)) {
        // The signature, then IHDR's length and type, then its width and height.
        if (bytes.size() < 24 ||
            std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12, 4) != "IHDR")
            return std::nullopt;
        return std::pair{bigEndian(bytes.data() + 16, 4), bigEndian(bytes.data() + 20, 4)};
    }
    if (JpegCodec::matches(bytes)) {
        const auto frame = jpegFrame(bytes, false);
        if (!frame) return std::nullopt;
        return std::pair{frame->width, frame->height};
    }
    if (GifAnimation::matches(bytes)) {
        if (bytes.size() < 10) return std::nullopt;
        const auto littleEndian16 = [&](std::size_t at) {
            return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
        };
        return std::pair{littleEndian16(6), littleEndian16(8)};
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Image::declaredPixels(std::span<const std::uint8_t> bytes) {
    const auto size = declaredSize(bytes);
    if (!size) return std::nullopt;
    return std::uint64_t{size->first} * size->second;
}

std::optional<std::uint64_t> Image::decodeBytesNeeded(std::span<const std::uint8_t> bytes) {
    if (JpegCodec::matches(bytes)) return jpegDecodeBytes(bytes);
    const auto pixels = declaredPixels(bytes);
    if (!pixels) return std::nullopt;
    if (PngCodec::matches(bytes)) {
        // The rows handed to libpng, its own previous and current row (up to eight bytes a pixel), the row
        // pointers of an interlaced read and the inflate window.
        const std::uint64_t width = bigEndian(bytes.data() + 16, 4), height = bigEndian(bytes.data() + 20, 4);
        return *pixels * 4 + 2 * (width * 8 + 1) + height * sizeof(void*) + 64 * 1024;
    }
    // A GIF: the frame's indices, a line of them, the canvas and a saved copy of it.
    return *pixels * (1 + 4 + 4) + 64 * 1024;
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
