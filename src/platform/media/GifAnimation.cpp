/*
 * Decodes a GIF held in memory through giflib, keeping each frame as colour indices with its own
 * RGBA palette, and composites frames into canvas images on request. read walks the records in
 * order: a graphic control extension fills a pending FrameControl that readFrame applies to the
 * next image, and that control is then cleared. imageAt keeps the canvas after the last frame it
 * drew, under mutex_. Stepping forward disposes the drawn frame, saves what a restore-to-previous
 * frame needs, then draws; asking for an earlier frame restarts from a clear canvas.
 */
#include "platform/media/GifAnimation.h"

#include "platform/media/Image.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zorvane {

namespace {

// offset counts the bytes already handed to giflib and never passes bytes.size(), since readBytes
// copies at most what remains.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

// giflib treats a short read as the end of the data.
int readBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    if (length <= 0) return 0;
    // Copies what remains when less is left than asked for: with 10 bytes left and 16 requested it
    // returns 10.
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(length), reader->bytes.size() - reader->offset);
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
    return static_cast<int>(count);
}

// Lets read return at any point, a thrown bad_alloc included, with the giflib handle closed; the
// close error is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

bool withinLimits(std::uint64_t width, std::uint64_t height) {
    // The product is taken in 64 bits. 8192 × 8192 passes both dimension checks but is 67,108,864
    // pixels, over maxPixels.
    return width > 0 && height > 0 && width <= Image::maxDimension && height <= Image::maxDimension &&
           width * height <= Image::maxPixels;
}

// The order in which an interlaced frame's rows arrive: every 8th from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1.
std::vector<std::uint32_t> rowOrder(std::uint32_t height, bool interlaced) {
    std::vector<std::uint32_t> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (std::uint32_t y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Height 10, interlaced, gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Every row appears exactly once,
    // so readFrame reads exactly height lines.
    constexpr std::uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = starts[pass]; y < height; y += steps[pass])
            rows.push_back(y);
    }
    return rows;
}

// The most LZW data a frame of this many pixels may carry: 12-bit codes, a clear code after every
// pixel at worst, block lengths, and room for the descriptor and a local colour table.
std::uint64_t compressedAllowance(std::uint64_t pixels) { return pixels * 3 + pixels / 64 + 4096; }

// The graphic control extension read for the next frame, if any. A flag beside a block made whole, not an
// optional: g++ 12 cannot follow an optional's engaged flag through the inlined frame reader and warns that
// the block may be read uninitialised.
struct FrameControl {
    // Set only when DGifExtensionToGCB parsed the block; readFrame ignores block otherwise.
    bool present = false;
    GraphicsControlBlock block{};
};

std::optional<GifAnimation::Frame> readFrame(GifFileType* gif, std::uint32_t canvasWidth,
                                             std::uint32_t canvasHeight, const FrameControl& pending) {
    const GifImageDesc& desc = gif->Image;
    // Negative offsets are refused here because the casts to unsigned below would turn them into
    // huge positions.
    if (desc.Left < 0 || desc.Top < 0 || !withinLimits(desc.Width, desc.Height)) return std::nullopt;
    // A local colour map wins over the global one. A frame with neither cannot be coloured, and
    // reading ends there.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return std::nullopt;

    GifAnimation::Frame frame;
    // A short colour map leaves the remaining entries zero, so an index beyond it draws as
    // transparent.
    const int colors = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < colors; ++i)
        frame.palette[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255};
    if (pending.present) {
        const GraphicsControlBlock* control = &pending.block;
        if (control->TransparentColor >= 0 && control->TransparentColor < 256)
            frame.palette[control->TransparentColor] = {0, 0, 0, 0};
        // An out-of-range disposal keeps 0, which dispose treats like any value other than
        // background or previous.
        if (control->DisposalMode >= DISPOSAL_UNSPECIFIED && control->DisposalMode <= DISPOSE_PREVIOUS)
            frame.disposal = control->DisposalMode;
        frame.delayCentiseconds = control->DelayTime;
    }

    const auto width = static_cast<std::uint32_t>(desc.Width),
               height = static_cast<std::uint32_t>(desc.Height);
    // Clipping to the canvas: on a 100-wide canvas, a frame at left 90 and width 30 keeps 10
    // columns. A frame at left 120 gets left 100 and width 0.
    frame.left = std::min(static_cast<std::uint32_t>(desc.Left), canvasWidth);
    frame.top = std::min(static_cast<std::uint32_t>(desc.Top), canvasHeight);
    frame.width = std::min(width, canvasWidth - frame.left);
    frame.height = std::min(height, canvasHeight - frame.top);
    frame.indices.resize(std::size_t{frame.width} * frame.height);

    // giflib fills whole rows of the declared width, so the buffer is that wide even when the
    // frame is clipped.
    std::vector<GifPixelType> line(width);
    for (const std::uint32_t y : rowOrder(height, desc.Interlace)) {
        // Every row is decoded, clipped ones too, to keep giflib's position in the data in step.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return std::nullopt;
        if (y < frame.height && frame.width > 0)
            std::memcpy(frame.indices.data() + std::size_t{y} * frame.width, line.data(), frame.width);
    }
    return frame;
}

// Reads the extension's blocks to the end; the first block of a graphic control extension becomes
// the control for the next frame.
bool readExtension(GifFileType* gif, FrameControl& control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // block[0] is the sub-block's length and its bytes follow, which is how DGifExtensionToGCB
    // takes them. A block that fails to parse leaves the earlier control in place.
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock parsed{};
        if (DGifExtensionToGCB(block[0], block + 1, &parsed) == GIF_OK) control = {true, parsed};
    }
    // The remaining sub-blocks are consumed so that the next DGifGetRecordType starts at a record
    // boundary.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

} // namespace

bool GifAnimation::matches(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 6 &&
           (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

std::shared_ptr<GifAnimation> GifAnimation::read(std::span<const std::uint8_t> bytes,
                                                 std::size_t frameLimit) {
    if (!matches(bytes)) return nullptr;
    try {
        Reader reader{bytes};
        int error = 0;
        // reader is declared before gif, so the handle is closed before the reader it pulls bytes
        // through goes away.
        std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readBytes, &error));
        if (!gif || !withinLimits(gif->SWidth, gif->SHeight)) return nullptr;

        auto animation = std::make_shared<GifAnimation>();
        animation->width_ = static_cast<std::uint32_t>(gif->SWidth);
        animation->height_ = static_cast<std::uint32_t>(gif->SHeight);
        const std::uint64_t canvasPixels = std::uint64_t{animation->width_} * animation->height_;
        const std::size_t limit = std::min(frameLimit, maxFrames);
        auto& frames = animation->frames_;
        FrameControl control;
        // Each frame later becomes a full canvas image, so a 1000 × 1000 canvas allows at most 100
        // frames under maxCanvasPixelsInAll.
        while (frames.size() < limit && canvasPixels * (frames.size() + 1) <= maxCanvasPixelsInAll) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
            if (type == EXTENSION_RECORD_TYPE) {
                if (!readExtension(gif.get(), control)) break;
            } else if (type == IMAGE_DESC_RECORD_TYPE) {
                // The offset before the descriptor, so the data this one frame consumes can be
                // measured below.
                const auto start = reader.offset;
                if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
                // The descriptor's size before clipping, with negative fields counted as 0 and the
                // product taken in 64 bits.
                const std::uint64_t pixels = std::uint64_t(std::max(gif->Image.Width, 0)) * std::max(gif->Image.Height, 0);
                auto frame = readFrame(gif.get(), animation->width_, animation->height_, control);
                // A frame whose codes run far past what its pixels need is padding: the file ends here.
                if (!frame || reader.offset - start > compressedAllowance(pixels)) break;
                frames.push_back(std::move(*frame));
                // A control applies to one image only, so a following frame without its own
                // extension gets no delay, transparency or disposal.
                control = {};
            } else {
                break; // the trailer, or damage
            }
        }
        // Damage or a limit before the first whole frame means the bytes are not taken as a GIF at
        // all.
        if (frames.empty()) return nullptr;
        return animation;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Only fully transparent entries leave the canvas untouched; every other palette entry has alpha
// 255 and overwrites the pixel.
void GifAnimation::draw(const Frame& frame) const {
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* indices = frame.indices.data() + std::size_t{y} * frame.width;
        std::uint8_t* out = canvas_.data() + (std::size_t{frame.top + y} * width_ + frame.left) * 4;
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const auto& color = frame.palette[indices[x]];
            if (color[3] != 0) std::memcpy(out + x * 4, color.data(), 4);
        }
    }
}

void GifAnimation::dispose(const Frame& frame) const {
    // A zero-width frame, or any disposal other than background or previous, leaves its pixels for
    // the next frame to draw over.
    if (frame.width == 0 || (frame.disposal != DISPOSE_BACKGROUND && frame.disposal != DISPOSE_PREVIOUS))
        return;
    const std::size_t rowBytes = std::size_t{frame.width} * 4;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        // saved_ holds this frame's area from just before imageAt drew it, row by row. Saving
        // happens only for the frame about to be drawn, and dispose then runs on that same frame.
        std::uint8_t* out = canvas_.data() + (std::size_t{frame.top + y} * width_ + frame.left) * 4;
        // The background is clear: viewers no longer paint the logical screen's background colour.
        if (frame.disposal == DISPOSE_BACKGROUND)
            std::memset(out, 0, rowBytes);
        else
            std::memcpy(out, saved_.data() + y * rowBytes, rowBytes);
    }
}

std::shared_ptr<const Image> GifAnimation::imageAt(std::size_t index) const {
    // The bound check runs before locking, since frames_ does not change after read.
    if (index >= frames_.size()) return nullptr;
    std::lock_guard lock(mutex_);
    try {
        // With nothing drawn yet, or a request for a frame before the last one drawn, compositing
        // restarts from a clear canvas because disposal cannot be undone.
        if (!drawn_ || *drawn_ > index) {
            canvas_.assign(std::size_t{width_} * height_ * 4, 0);
            drawn_.reset();
        }
        while (!drawn_ || *drawn_ < index) {
            if (drawn_) dispose(frames_[*drawn_]);
            const std::size_t next = drawn_ ? *drawn_ + 1 : 0;
            const Frame& frame = frames_[next];
            // Saved before drawing so that dispose can put the area back once the next frame is
            // reached.
            if (frame.disposal == DISPOSE_PREVIOUS && frame.width > 0) {
                const std::size_t rowBytes = std::size_t{frame.width} * 4;
                saved_.resize(rowBytes * frame.height);
                for (std::uint32_t y = 0; y < frame.height; ++y)
                    std::memcpy(saved_.data() + y * rowBytes,
                                canvas_.data() + (std::size_t{frame.top + y} * width_ + frame.left) * 4,
                                rowBytes);
            }
            draw(frame);
            drawn_ = next;
        }
        // canvas_ is passed by value and so copied; the kept canvas goes on serving later calls.
        return Image::make(width_, height_, canvas_);
    } catch (const std::bad_alloc&) {
        // The canvas may be half composited, so the next call starts over from a clear one.
        drawn_.reset();
        return nullptr;
    }
}

std::optional<GIFProperties> GifAnimation::propertiesAt(std::size_t index) const {
    if (index >= frames_.size()) return std::nullopt;
    const auto& centiseconds = frames_[index].delayCentiseconds;
    // A frame without a graphic control extension gives properties with both delays empty.
    if (!centiseconds) return GIFProperties{};
    const double unclamped = *centiseconds / 100.0;
    // 2 centiseconds give 0.02 for both delays; 1 gives 0.01 unclamped and 0.1 clamped; 0 gives 0
    // and 0.1.
    return GIFProperties{unclamped, unclamped < 0.011 ? 0.1 : unclamped};
}

} // namespace zorvane
