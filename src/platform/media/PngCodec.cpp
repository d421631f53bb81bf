#include "platform/media/PngCodec.h"

#include "platform/media/Image.h"

#include <png.h>

#include <cstring>
#include <new>
#include <vector>

namespace zorvane {

namespace {

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Ancillary chunks (text, ICC profiles) are the only big allocations libpng makes on its own.
constexpr png_alloc_size_t maxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 maxCachedChunks = 128;

// libpng calls the error handler and expects it not to return; jumping back to the codec's setjmp
// keeps libpng's default handler (which prints and may abort) out of the way.
void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

// Everything that must outlive a longjmp lives here, created before the jump target.
struct ReadState {
    Reader reader;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    Bytes pixels;
    std::vector<png_bytep> rows;
    ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool read(ReadState& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_user_limits(s.png, Image::maxDimension, Image::maxDimension);
    png_set_chunk_malloc_max(s.png, maxChunkBytes);
    png_set_chunk_cache_max(s.png, maxCachedChunks);
    png_set_read_fn(s.png, &s.reader, readBytes);
    png_read_info(s.png, s.info);

    s.width = png_get_image_width(s.png, s.info);
    s.height = png_get_image_height(s.png, s.info);
    if (s.width == 0 || s.height == 0 || std::uint64_t{s.width} * s.height > Image::maxPixels) return false;

    const int colorType = png_get_color_type(s.png, s.info);
    png_set_expand(s.png); // palette and low-bit grey to 8 bits, tRNS to alpha
    png_set_strip_16(s.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s.png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(s.png, s.info, PNG_INFO_tRNS))
        png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    const std::size_t stride = std::size_t{s.width} * 4;
    if (png_get_rowbytes(s.png, s.info) != stride) return false;
    // Reserving only maps the memory; rows are touched as they arrive, so a short file claiming a
    // large image fails before costing its full size.
    s.pixels.reserve(stride * s.height);
    if (passes > 1) {
        s.pixels.resize(stride * s.height);
        s.rows.resize(s.height);
        for (png_uint_32 y = 0; y < s.height; ++y)
            s.rows[y] = s.pixels.data() + y * stride;
        png_read_image(s.png, s.rows.data());
    } else {
        for (png_uint_32 y = 0; y < s.height; ++y) {
            s.pixels.resize(stride * (y + 1));
            png_read_row(s.png, s.pixels.data() + y * stride, nullptr);
        }
    }
    png_read_end(s.png, nullptr);
    return true;
}

struct Writer {
    Bytes bytes;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
    try {
        writer->bytes.insert(writer->bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void flush(png_structp) {}

struct WriteState {
    Writer writer;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteState() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool write(WriteState& s, const Image& image) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_write_fn(s.png, &s.writer, writeBytes, flush);
    png_set_IHDR(s.png, s.info, image.pixelWidth(), image.pixelHeight(), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    const std::size_t stride = std::size_t{image.pixelWidth()} * 4;
    for (std::uint32_t y = 0; y < image.pixelHeight(); ++y)
        png_write_row(s.png, image.pixels().data() + y * stride);
    png_write_end(s.png, nullptr);
    return true;
}

} // namespace

bool PngCodec::matches(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof signature && std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

std::shared_ptr<const Image> PngCodec::decode(std::span<const std::uint8_t> bytes) {
    if (!matches(bytes)) return nullptr;
    try {
        ReadState s;
        s.reader.bytes = bytes;
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (!s.png) return nullptr;
        s.info = png_create_info_struct(s.png);
        if (!s.info || !read(s)) return nullptr;
        return Image::make(s.width, s.height, std::move(s.pixels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::optional<Bytes> PngCodec::encode(const Image& image) {
    if (image.isEmpty()) return std::nullopt;
    try {
        WriteState s;
        s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (!s.png) return std::nullopt;
        s.info = png_create_info_struct(s.png);
        if (!s.info || !write(s, image)) return std::nullopt;
        return std::move(s.writer.bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace zorvane
