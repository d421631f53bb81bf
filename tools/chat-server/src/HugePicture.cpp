/*
 * Streams a PNG into a byte vector through libpng, writing the same row of two-colour vertical
 * bands for every line. Output goes through appendBytes into the vector set as libpng's I/O
 * pointer. A libpng error jumps back to the setjmp check, which frees the structures and returns
 * an empty vector.
 */
#include "HugePicture.h"

#include <png.h>

#include <csetjmp>

namespace zorvane::chatserver {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

} // namespace

std::vector<std::uint8_t> hugePicturePng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out;
    if (width == 0 || height == 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    // Filled before the jump target so that no local changes between setjmp and longjmp.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    for (std::size_t x = 0; x < width; ++x) {
        // Vertical bands of two colours: a picture, yet one that compresses to almost nothing.
        const bool band = (x / 256) % 2 == 0;
        // Bands are 256 pixels wide: x from 0 to 255 takes the first colour, 256 to 511 the
        // second, and so on.
        row[x * 3] = band ? 0x2E : 0xE8;
        row[x * 3 + 1] = band ? 0x6B : 0xC5;
        row[x * 3 + 2] = band ? 0xA8 : 0x4F;
    }
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // One row buffer serves every line, so memory stays at one row whatever the height.
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace zorvane::chatserver
