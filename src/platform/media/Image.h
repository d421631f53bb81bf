#pragma once

#include "platform/foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane {

class Bundle;

// A bitmap the widget shows: RGBA8 pixels, row by row from the top, four bytes per pixel, straight
// (not premultiplied) alpha, no row padding. `scale` is pixels per point, so a 2x asset of 40 × 40 pixels
// is 20 × 20 points. Images are immutable and shared (`std::shared_ptr<const Image>`); a factory
// returns null where the platform would return no image.
//
// An animated image holds its frames and a total duration; its own pixels, size and scale are those of
// its first frame.
class Image {
  public:
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    // Limits on what the widget will hold in memory for one image; images come from the network.
    static constexpr std::uint32_t maxDimension = 8192;
    static constexpr std::uint64_t maxPixels = 40'000'000;

    // The empty image: no pixels, size 0.
    Image() = default;

    // An image over the given pixels; null when `pixels` does not hold width × height × 4 bytes, a
    // dimension is 0 or over the limits, or the scale is not positive.
    static std::shared_ptr<const Image> make(std::uint32_t pixelWidth, std::uint32_t pixelHeight,
                                             Bytes pixels, double scale = 1);

    // PNG, JPEG or GIF (its first frame) by content, at scale 1; null for anything else, for damaged
    // or truncated data and for an image over the limits. Never aborts and never prints.
    static std::shared_ptr<const Image> decode(std::span<const std::uint8_t> bytes);
    // The pixels a PNG, JPEG or GIF says it holds (width × height; a GIF's canvas), read from its header
    // alone, without decoding; none when no such header can be read.
    static std::optional<std::uint64_t> declaredPixels(std::span<const std::uint8_t> bytes);
    // The same as width and height: the picture's own size, whatever size it is decoded or kept at.
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> declaredSize(std::span<const std::uint8_t> bytes);
    // The memory `decode` takes at its peak for these bytes, read from the header alone: the decoded pixels
    // and what the decoder allocates beside them (a progressive or multi-scan JPEG's coefficients, two bytes
    // a sample; a PNG's row buffers and inflate window; a GIF's indices and canvas). None when no such header
    // can be read.
    static std::optional<std::uint64_t> decodeBytesNeeded(std::span<const std::uint8_t> bytes);
    // The most `decode` may take for any bytes: the largest picture, with a coefficient of four full-size
    // components beside it.
    static constexpr std::uint64_t largestDecodeBytes = maxPixels * (4 + 4 * 2) + 16 * 1024 * 1024;

    // Null for no frames or a null frame.
    static std::shared_ptr<const Image> animated(std::vector<std::shared_ptr<const Image>> frames,
                                                 double duration);

    // An image from the bundle's images/ folder (PNG, JPEG or GIF; an "@2x"/"@3x" file gets that
    // scale). A GIF with several frames becomes an animated image. Null when the bundle has no such
    // image or its file does not decode.
    static std::shared_ptr<const Image> named(std::string_view name, const Bundle& bundle,
                                              double preferredScale = 1);

    std::uint32_t pixelWidth() const;
    std::uint32_t pixelHeight() const;
    double scale() const;
    // In points: pixel size divided by scale.
    Size size() const;
    bool isEmpty() const { return pixelWidth() == 0; }
    const Bytes& pixels() const;

    // The frames of an animated image; empty for a still image.
    const std::vector<std::shared_ptr<const Image>>& images() const { return frames_; }
    double duration() const { return duration_; }

    // Quality 0 (smallest) … 1 (best), clamped. JPEG has no alpha: colours are composited over black,
    // as for premultiplied pixels. None for the empty image.
    std::optional<Bytes> jpegData(double quality) const;
    // Lossless, with alpha. None for the empty image.
    std::optional<Bytes> pngData() const;

  private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    double scale_ = 1;
    Bytes pixels_;
    std::vector<std::shared_ptr<const Image>> frames_;
    double duration_ = 0;
};

} // namespace zorvane
