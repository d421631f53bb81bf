#include "platform/media/JpegCodec.h"

#include "platform/media/Image.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// jerror.h's message list depends on what jpeglib.h configured.
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <new>
#include <string>

namespace zorvane {

namespace {

// Errors jump back to the codec instead of libjpeg's exit(); messages are never printed.
struct ErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// libjpeg reports damaged data as warnings and carries on with made-up pixels; the widget would
// rather show nothing than a picture that is partly grey.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        onError(info);
    default:
        break;
    }
}

void silently(j_common_ptr) {}

// A progressive file can repeat scans almost without end, each one a pass over the whole image.
void onProgress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > JpegCodec::maxScans) onError(info);
}

void installErrorManager(jpeg_error_mgr& base) {
    jpeg_std_error(&base);
    base.error_exit = onError;
    base.emit_message = onMessage;
    base.output_message = silently;
}

struct ReadState {
    std::span<const std::uint8_t> bytes;
    ErrorManager errors;
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct cinfo{};
    bool created = false;
    std::string refusal;
    bool cmyk = false;
    bool adobe = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes pixels;
    ~ReadState() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

bool read(ReadState& s) {
    if (setjmp(s.errors.jump)) return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, s.bytes.data(), static_cast<unsigned long>(s.bytes.size()));
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) return false;

    s.width = s.cinfo.image_width;
    s.height = s.cinfo.image_height;
    if (s.width == 0 || s.height == 0 || s.width > Image::maxDimension || s.height > Image::maxDimension ||
        std::uint64_t{s.width} * s.height > Image::maxPixels)
        return false;
    if (s.bytes.size() > JpegCodec::sizeAllowance(std::uint64_t{s.width} * s.height, s.cinfo.num_components)) {
        s.refusal = PngCodec::outOfProportion;
        return false;
    }

    // libjpeg cannot turn CMYK into RGB; it hands CMYK over and the codec converts.
    s.cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.adobe = s.cinfo.saw_Adobe_marker;
    s.cinfo.out_color_space = s.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&s.cinfo);
    if (s.cinfo.output_width != s.width || s.cinfo.output_height != s.height ||
        s.cinfo.output_components != 4)
        return false;

    const std::size_t stride = std::size_t{s.width} * 4;
    // Reserving only maps the memory; rows are touched as they decode, so a short file claiming a
    // large image fails before costing its full size.
    s.pixels.reserve(stride * s.height);
    while (s.cinfo.output_scanline < s.height) {
        s.pixels.resize(stride * (s.cinfo.output_scanline + 1));
        JSAMPROW row = s.pixels.data() + stride * s.cinfo.output_scanline;
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) return false;
    }
    // Not jpeg_finish_decompress, which would read on to the end marker: whatever follows the image
    // is never looked at.
    jpeg_abort_decompress(&s.cinfo);
    return true;
}

// Adobe writes CMYK inverted (0 = full ink); others write it plain.
void cmykToRgba(Bytes& pixels, bool inverted) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        unsigned c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        pixels[i] = static_cast<std::uint8_t>(c * k / 255);
        pixels[i + 1] = static_cast<std::uint8_t>(m * k / 255);
        pixels[i + 2] = static_cast<std::uint8_t>(y * k / 255);
        pixels[i + 3] = 255;
    }
}

struct WriteState {
    ErrorManager errors;
    jpeg_compress_struct cinfo{};
    bool created = false;
    unsigned char* buffer = nullptr; // grown by libjpeg with malloc; ours to free
    unsigned long size = 0;
    Bytes row;
    ~WriteState() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool write(WriteState& s, const Image& image, int quality, bool progressive) {
    if (setjmp(s.errors.jump)) return false;
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    s.cinfo.image_width = image.pixelWidth();
    s.cinfo.image_height = image.pixelHeight();
    s.cinfo.input_components = 3;
    s.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&s.cinfo);
    jpeg_start_compress(&s.cinfo, TRUE);
    const auto& pixels = image.pixels();
    const std::size_t width = image.pixelWidth();
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        const std::uint8_t* source = pixels.data() + std::size_t{s.cinfo.next_scanline} * width * 4;
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned alpha = source[x * 4 + 3];
            for (std::size_t c = 0; c < 3; ++c)
                s.row[x * 3 + c] = static_cast<std::uint8_t>((source[x * 4 + c] * alpha + 127) / 255);
        }
        JSAMPROW row = s.row.data();
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

bool JpegCodec::matches(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::uint64_t JpegCodec::sizeAllowance(std::uint64_t pixels, int components) {
    return pixels * static_cast<std::uint64_t>(std::max(components, 1)) * 8 + 1024 * 1024;
}

std::shared_ptr<const Image> JpegCodec::decode(std::span<const std::uint8_t> bytes, DecodeReport* report) {
    if (!matches(bytes)) return nullptr;
    try {
        ReadState s;
        s.bytes = bytes;
        s.cinfo.err = &s.errors.base;
        installErrorManager(s.errors.base);
        const bool decoded = read(s);
        if (report) {
            const std::size_t unread = s.cinfo.src ? s.cinfo.src->bytes_in_buffer : bytes.size();
            *report = DecodeReport{bytes.size() - unread, decoded ? std::string() : s.refusal};
        }
        if (!decoded) return nullptr;
        if (s.cmyk) cmykToRgba(s.pixels, s.adobe);
        return Image::make(s.width, s.height, std::move(s.pixels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::optional<Bytes> JpegCodec::encode(const Image& image, double quality, bool progressive) {
    if (image.isEmpty() || !std::isfinite(quality)) return std::nullopt;
    const int libjpegQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    try {
        WriteState s;
        s.row.resize(std::size_t{image.pixelWidth()} * 3);
        s.cinfo.err = &s.errors.base;
        installErrorManager(s.errors.base);
        if (!write(s, image, std::max(libjpegQuality, 1), progressive)) return std::nullopt;
        return Bytes(s.buffer, s.buffer + s.size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace zorvane
