#pragma once

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zorvane {

class Image;

// PNG through libpng, with errors caught by the codec (no abort, nothing on stderr) and the image
// limits checked from the header, before any pixel memory is taken.
class PngCodec {
  public:
    static bool matches(std::span<const std::uint8_t> bytes);
    static std::shared_ptr<const Image> decode(std::span<const std::uint8_t> bytes);
    static std::optional<Bytes> encode(const Image& image);
};

} // namespace zorvane
