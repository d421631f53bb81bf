#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/media/PngCodec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zorvane {

class Image;

// JPEG through libjpeg-turbo. Errors and corrupt-data warnings end the decode (a truncated file is a
// failure, not a grey-filled picture); nothing is printed; the limits are checked from the header. A
// file far larger than its declared pixels could need is refused before its scans are decoded, and
// nothing after the last scan line is read.
class JpegCodec {
  public:
    // Most progressive scans one image may have; each scan costs a pass over the coefficients.
    static constexpr int maxScans = 256;

    static bool matches(std::span<const std::uint8_t> bytes);
    static std::shared_ptr<const Image> decode(std::span<const std::uint8_t> bytes, DecodeReport* report = nullptr);
    // The largest file accepted for this many pixels and components: far above what any encoder writes
    // (a few bytes a sample at most), plus room for metadata (EXIF thumbnails, ICC profiles).
    static std::uint64_t sizeAllowance(std::uint64_t pixels, int components);
    // `quality` 0…1 maps to libjpeg's 1…100. A progressive file is written in libjpeg's usual scans.
    static std::optional<Bytes> encode(const Image& image, double quality, bool progressive = false);
};

} // namespace zorvane
