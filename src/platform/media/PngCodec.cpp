#include "platform/media/PngCodec.h"

#include "platform/media/Image.h"

#include <png.h>

#include <cstring>
#include <string>
#include <new>
#include <optional>
#include <vector>

namespace zorvane {

namespace {

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Ancillary chunks (text, ICC profiles) are the only big allocations libpng makes on its own.
constexpr png_alloc_size_t maxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 maxCachedChunks = 128;

// libpng calls the error handler and expects it not to return; jumping back to the codec's setjmp
// keeps libpng's default handler (which prints and may abort) out of the way.
void onError(png_structp png, png_const_charp message) {
    if (auto* reason = static_cast<std::string*>(png_get_error_ptr(png)); reason && reason->empty()) *reason = message;
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    // Set once the rows are being read: how to tell that the last one is complete.
    std::optional<png_uint_32> rows;
    bool interlaced = false;
    bool complete = false;
};

// libpng goes on after the last row to inflate whatever compressed data is left (all of it, padding
// included) and then to read the chunks after it; the first read it asks for past the last row ends
// the decode instead, as a success.
bool lastRowDone(png_structp png, const Reader& reader) {
    if (!reader.rows) return false;
    return reader.interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= *reader.rows;
}

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (lastRowDone(png, *reader)) {
        reader->complete = true;
        png_error(png, "image complete");
    }
    if (length > reader->bytes.size() - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

// Everything that must outlive a longjmp lives here, created before the jump target.
struct ReadState {
    Reader reader;
    std::string refusal;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    Bytes pixels;
    std::vector<png_bytep> rows;
    ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The bytes of compressed image data the file carries, IDAT chunk by IDAT chunk up to IEND, read from the
// chunk headers alone; absent for a file that is cut before its end chunk.
std::optional<std::uint64_t> compressedImageBytes(std::span<const std::uint8_t> bytes) {
    std::uint64_t total = 0;
    for (std::size_t offset = sizeof signature; bytes.size() - offset >= 12;) {
        const std::uint64_t length = bigEndian32(bytes.data() + offset);
        const auto* type = bytes.data() + offset + 4;
        if (length + 12 > bytes.size() - offset) break;
        if (std::memcmp(type, "IEND", 4) == 0) return total;
        if (std::memcmp(type, "IDAT", 4) == 0) total += length;
        offset += static_cast<std::size_t>(length) + 12;
    }
    return std::nullopt;
}

// The ancillary chunks libpng knows; none of them changes the pixels the widget draws, and some
// (compressed text, ICC profiles) cost an inflate each. tRNS, which does, is not among them.
constexpr png_byte ignoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                     "sPLT\0sRGB\0tEXt\0tIME\0zTXt";

bool read(ReadState& s) {
    if (setjmp(png_jmpbuf(s.png))) return s.reader.complete;
    png_set_user_limits(s.png, Image::maxDimension, Image::maxDimension);
    png_set_chunk_malloc_max(s.png, maxChunkBytes);
    png_set_chunk_cache_max(s.png, maxCachedChunks);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, ignoredChunks, 17);
    png_set_read_fn(s.png, &s.reader, readBytes);
    png_read_info(s.png, s.info);

    s.width = png_get_image_width(s.png, s.info);
    s.height = png_get_image_height(s.png, s.info);
    if (s.width == 0 || s.height == 0 || std::uint64_t{s.width} * s.height > Image::maxPixels) return false;
    // Checked before a byte is inflated: a tiny image with megabytes of padding would otherwise cost
    // an inflate of everything it carries.
    const std::uint64_t rawBytes = (std::uint64_t{png_get_rowbytes(s.png, s.info)} + 1) * s.height;
    const auto compressed = compressedImageBytes(s.reader.bytes);
    if (!compressed) {
        s.refusal = "cut before its end";
        return false;
    }
    if (*compressed > PngCodec::compressedAllowance(rawBytes)) {
        s.refusal = PngCodec::outOfProportion;
        return false;
    }

    const int colorType = png_get_color_type(s.png, s.info);
    png_set_expand(s.png); // palette and low-bit grey to 8 bits, tRNS to alpha
    png_set_strip_16(s.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s.png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(s.png, s.info, PNG_INFO_tRNS))
        png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    s.reader.rows = s.height;
    s.reader.interlaced = passes > 1;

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
    // No png_read_end: whatever follows the last row (trailing data, text chunks) is never read.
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

std::uint64_t PngCodec::compressedAllowance(std::uint64_t rawBytes) {
    // A quarter more covers encoders that never store (fixed Huffman spends up to 9 bits a byte), a half
    // more the filter and partial bytes of interlaced passes, 64 KiB the block and chunk overhead of
    // tiny images.
    return rawBytes + rawBytes / 4 + rawBytes / 2 + 64 * 1024;
}

std::shared_ptr<const Image> PngCodec::decode(std::span<const std::uint8_t> bytes, DecodeReport* report) {
    if (!matches(bytes)) return nullptr;
    try {
        ReadState s;
        s.reader.bytes = bytes;
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.refusal, onError, onWarning);
        if (!s.png) return nullptr;
        s.info = png_create_info_struct(s.png);
        const bool decoded = s.info && read(s);
        if (report) *report = DecodeReport{s.reader.offset, decoded ? std::string() : s.refusal};
        if (!decoded) return nullptr;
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
