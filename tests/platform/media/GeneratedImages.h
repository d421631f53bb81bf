#pragma once

// Images made by the tests themselves: noise and gradients as RGBA, GIFs written with giflib's
// encoder, and headers patched to claim other sizes.

#include "platform/foundation/Bytes.h"
#include "platform/media/Image.h"

#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zorvane::testing {

using Rgb = std::array<std::uint8_t, 3>;
using Rgba = std::array<std::uint8_t, 4>;

inline Rgba pixelAt(const Image& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = image.pixels().data() + (std::size_t{y} * image.pixelWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Every channel random, alpha included unless `opaque`; the same pixels for the same seed.
inline std::shared_ptr<const Image> noiseImage(std::uint32_t width, std::uint32_t height, bool opaque,
                                               std::uint32_t seed = 7) {
    std::mt19937 random(seed);
    Bytes pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (opaque && i % 4 == 3) ? 255 : static_cast<std::uint8_t>(random() >> 24);
    return Image::make(width, height, std::move(pixels));
}

// Smooth and opaque: what JPEG keeps well.
inline std::shared_ptr<const Image> gradientImage(std::uint32_t width, std::uint32_t height) {
    Bytes pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x * 255 / (width - 1)));
            pixels.push_back(static_cast<std::uint8_t>(y * 255 / (height - 1)));
            pixels.push_back(128);
            pixels.push_back(255);
        }
    }
    return Image::make(width, height, std::move(pixels));
}

struct GifFrameSpec {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    std::vector<std::uint8_t> indices;    // width × height, row by row
    std::optional<int> delayCentiseconds; // no graphic control extension without one
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<Rgb> localColors; // a power of two in size, or empty for the global map
    bool interlaced = false;
};

inline int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

inline ColorMapObject* colorMap(const std::vector<Rgb>& colors) {
    if (colors.empty()) return nullptr;
    std::vector<GifColorType> entries;
    for (const auto& c : colors)
        entries.push_back({c[0], c[1], c[2]});
    return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// A GIF89a written through giflib's sequential encoder; an empty result means the encoder refused.
inline Bytes writeGif(int width, int height, const std::vector<Rgb>& globalColors,
                      const std::vector<GifFrameSpec>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    bool ok = true;
    ColorMapObject* global = colorMap(globalColors);
    ok = ok && EGifPutScreenDesc(gif, width, height, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    for (const auto& frame : frames) {
        if (!ok) break;
        if (frame.delayCentiseconds) {
            const GraphicsControlBlock control{frame.disposal, false, *frame.delayCentiseconds,
                                               frame.transparent};
            GifByteType extension[4];
            const auto length = EGifGCBToExtension(&control, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
        }
        ColorMapObject* local = colorMap(frame.localColors);
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                    local) == GIF_OK;
        GifFreeMapObject(local);
        std::vector<int> rows;
        if (frame.interlaced) {
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < frame.height; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y)
                rows.push_back(y);
        }
        for (const int y : rows) {
            std::vector<GifPixelType> line(frame.indices.begin() + y * frame.width,
                                           frame.indices.begin() + (y + 1) * frame.width);
            ok = ok && EGifPutLine(gif, line.data(), frame.width) == GIF_OK;
        }
        // The encoder keeps its own copy of a local map and does not free the last one on close.
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? out : Bytes{};
}

inline void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A PNG chunk: length, type, data and CRC.
inline void appendPngChunk(Bytes& png, const char* type, const Bytes& data) {
    const std::size_t at = png.size();
    png.resize(at + 8);
    putBigEndian32(png, at, static_cast<std::uint32_t>(data.size()));
    png.insert(png.end(), data.begin(), data.end());
    std::copy(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const auto crc = crc32(0, png.data() + at + 4, static_cast<uInt>(data.size() + 4));
    png.resize(png.size() + 4);
    putBigEndian32(png, png.size() - 4, static_cast<std::uint32_t>(crc));
}

// A PNG that declares 1 x 1 pixels and whose compressed image data goes on for `megabytes` MiB of
// zeros after the pixel's row (about 1 KiB of file for each): a file that costs a full inflate of
// everything it carries to a decoder that reads to the end. Each MiB is deflated once and its
// flushed output repeated, so that making the file costs little.
inline Bytes paddedPng(std::size_t megabytes) {
    auto deflated = [](z_stream& z, const Bytes& input, int flush) {
        Bytes out(input.size() + 1024);
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    z_stream z{};
    deflateInit(&z, 9);
    Bytes idat = deflated(z, Bytes{0, 255, 0, 0, 255}, Z_FULL_FLUSH); // filter byte and one red pixel
    const Bytes zeros(1024 * 1024, 0);
    const Bytes segment = deflated(z, zeros, Z_FULL_FLUSH);
    for (std::size_t i = 0; i < megabytes; ++i) idat.insert(idat.end(), segment.begin(), segment.end());
    const Bytes end = deflated(z, Bytes{}, Z_FINISH); // the adler-32 is off: nothing reads that far
    idat.insert(idat.end(), end.begin(), end.end());
    deflateEnd(&z);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header(13, 0);
    putBigEndian32(header, 0, 1);
    putBigEndian32(header, 4, 1);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    appendPngChunk(png, "IHDR", header);
    for (std::size_t at = 0; at < idat.size(); at += 65536) {
        appendPngChunk(png, "IDAT", Bytes(idat.begin() + static_cast<std::ptrdiff_t>(at),
                                          idat.begin() + static_cast<std::ptrdiff_t>(std::min(idat.size(), at + 65536))));
    }
    appendPngChunk(png, "IEND", {});
    return png;
}

// The PNG with its IHDR claiming another size, the chunk's CRC made right again so that only the size
// is wrong.
inline Bytes withPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // signature (8), length (4), "IHDR" (4), width, height, 5 more bytes, CRC
    putBigEndian32(png, 16, width);
    putBigEndian32(png, 20, height);
    putBigEndian32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// The JPEG with its frame header (SOF0) claiming another size.
inline Bytes withJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

// The GIF with its logical screen claiming another size.
inline Bytes withGifCanvas(Bytes gif, std::uint16_t width, std::uint16_t height) {
    gif[6] = static_cast<std::uint8_t>(width);
    gif[7] = static_cast<std::uint8_t>(width >> 8);
    gif[8] = static_cast<std::uint8_t>(height);
    gif[9] = static_cast<std::uint8_t>(height >> 8);
    return gif;
}

inline Bytes prefix(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + size);
}

} // namespace zorvane::testing
