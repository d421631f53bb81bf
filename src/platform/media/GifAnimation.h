#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/media/GIFProperties.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace zorvane {

class Image;

// The frames of a GIF read with giflib, kept as colour indices and composited on demand into full
// canvas images (disposal methods, transparency, local and global colour maps, frames smaller than or
// outside the canvas).
//
// Reading stops at the first damaged frame: the frames before it are kept, and a file without one
// whole frame is no GIF. At most `maxFrames` frames are read, and no more than `maxCanvasPixelsInAll`
// canvas pixels over all frames, since every frame becomes a full canvas image.
class GifAnimation {
  public:
    static constexpr std::size_t maxFrames = 1024;
    static constexpr std::uint64_t maxCanvasPixelsInAll = 100'000'000;

    static bool matches(std::span<const std::uint8_t> bytes);
    // Null for anything that is not a GIF with at least one whole frame within the limits.
    // `frameLimit` stops reading early (1 for a still image).
    static std::shared_ptr<GifAnimation> read(std::span<const std::uint8_t> bytes,
                                              std::size_t frameLimit = maxFrames);

    std::size_t count() const { return frames_.size(); }
    // The canvas after frame `index` is drawn; null past the end.
    std::shared_ptr<const Image> imageAt(std::size_t index) const;
    std::optional<GIFProperties> propertiesAt(std::size_t index) const;

    struct Frame {
        // The part of the frame inside the canvas; indices hold width × height entries.
        std::uint32_t left = 0;
        std::uint32_t top = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> indices;
        // RGBA per index; entries past the colour map and the transparent index are clear.
        std::array<std::array<std::uint8_t, 4>, 256> palette{};
        int disposal = 0;
        std::optional<int> delayCentiseconds;
    };

  private:
    void draw(const Frame& frame) const;
    void dispose(const Frame& frame) const;

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<Frame> frames_;

    // Compositing is incremental: the canvas after the last frame drawn is kept, so reading the
    // frames in order costs one pass. Guarded for callers on several threads.
    mutable std::mutex mutex_;
    mutable Bytes canvas_;
    mutable std::optional<std::size_t> drawn_;
    mutable Bytes saved_; // the drawn frame's area before it was drawn, for "restore to previous"
};

} // namespace zorvane
