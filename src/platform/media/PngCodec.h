#pragma once

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zorvane {

class Image;

// What one decode read and, for a refused file, why: for tests and benchmarks of hostile files.
struct DecodeReport {
    std::size_t bytesRead = 0;
    std::string refusal;
};

// PNG through libpng, with errors caught by the codec (no abort, nothing on stderr) and the image
// limits checked from the header, before any pixel memory is taken. Compressed data out of proportion
// to the declared pixels is refused before it is inflated, chunks the widget does not draw with are
// skipped unread, and reading stops once the last row is complete.
class PngCodec {
  public:
    static constexpr const char* outOfProportion = "compressed data out of proportion to the image";

    static bool matches(std::span<const std::uint8_t> bytes);
    static std::shared_ptr<const Image> decode(std::span<const std::uint8_t> bytes, DecodeReport* report = nullptr);
    // The most compressed image data (the IDAT chunks together) a file may carry for an image whose
    // unfiltered rows, filter bytes included, take `rawBytes`: deflate's worst case plus room for
    // encoders that never store.
    static std::uint64_t compressedAllowance(std::uint64_t rawBytes);
    static std::optional<Bytes> encode(const Image& image);
};

} // namespace zorvane
