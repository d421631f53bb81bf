/*
 * Tests Image construction, PNG and JPEG round trips, GIF first-frame decoding, header-only size
 * and memory estimates, refusal of damaged, oversized or padded input, and animated images. Input
 * comes from the builders in GeneratedImages, from libpng's simplified write API, or from valid
 * files that are cut short or have their sizes rewritten. encodedPng and encodedJpeg record a
 * failure but still return empty bytes, so any later decode of that output fails too.
 */
#include "platform/media/Image.h"
#include "platform/media/JpegCodec.h"
#include "platform/media/PngCodec.h"

#include "GeneratedImages.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

Bytes encodedPng(const Image& image) {
    auto data = image.pngData();
    EXPECT_TRUE(data.has_value());
    return data.value_or(Bytes{});
}

Bytes encodedJpeg(const Image& image, double quality) {
    auto data = image.jpegData(quality);
    EXPECT_TRUE(data.has_value());
    return data.value_or(Bytes{});
}

// resize keeps only the first frame for a count of 1, and pads with default-constructed specs past
// 2. Frame 0 puts red at (0,0) and blue at (1,0), as DecodesTheFirstFrameOfAGif checks.
Bytes redBlueGif(std::size_t frameCount) {
    const GifFrameSpec first{.width = 2, .height = 2, .indices = {0, 1, 1, 0}, .delayCentiseconds = 5};
    const GifFrameSpec second{.width = 2, .height = 2, .indices = {1, 1, 1, 1}, .delayCentiseconds = 5};
    std::vector<GifFrameSpec> frames{first, second};
    frames.resize(frameCount);
    return writeGif(2, 2, {{255, 0, 0}, {0, 0, 255}}, frames);
}

Bytes twoFrameGif() {
    return redBlueGif(2);
}

} // namespace

TEST(Image, EmptyImageHasNoPixelsAndNoData) {
    const Image empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.pixelWidth(), 0u);
    EXPECT_EQ(empty.pixelHeight(), 0u);
    EXPECT_EQ(empty.size(), (Image::Size{0, 0}));
    EXPECT_TRUE(empty.pixels().empty());
    EXPECT_TRUE(empty.images().empty());
    EXPECT_FALSE(empty.pngData().has_value());
    EXPECT_FALSE(empty.jpegData(1).has_value());
}

TEST(Image, SizeIsInPoints) {
    // 40 × 20 pixels at scale 2 is 20 × 10 points, because size divides each side by the scale.
    const auto image = Image::make(40, 20, Bytes(40 * 20 * 4, 0), 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 40u);
    EXPECT_EQ(image->pixelHeight(), 20u);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Image::Size{20, 10}));
    EXPECT_FALSE(image->isEmpty());
}

TEST(Image, MakeRefusesInconsistentOrOversizedPixels) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        std::size_t bytes;
        double scale;
    };
    // The pixel bytes must equal width × height × 4, so a 2 × 2 image takes exactly 16. A zero
    // side, a side over maxDimension, or a scale that is zero, negative or NaN is refused as well.
    const Case cases[] = {
        {"too few bytes", 2, 2, 15, 1},
        {"too many bytes", 2, 2, 17, 1},
        {"no width", 0, 2, 0, 1},
        {"wider than the limit", Image::maxDimension + 1, 1, (Image::maxDimension + 1) * 4, 1},
        {"zero scale", 1, 1, 4, 0},
        {"negative scale", 1, 1, 4, -2},
        {"scale not a number", 1, 1, 4, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Image::make(c.width, c.height, Bytes(c.bytes, 0), c.scale));
    }
}

// PNG is lossless, so every byte survives, including the alpha of the non-opaque noise. A decoded
// file has scale 1.
TEST(Image, PngRoundTripKeepsEveryPixel) {
    for (const auto& [width, height] : {std::pair{1u, 1u}, {2u, 2u}, {37u, 19u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const auto original = noiseImage(width, height, /*opaque*/ false);
        const auto decoded = Image::decode(encodedPng(*original));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), width);
        EXPECT_EQ(decoded->pixelHeight(), height);
        EXPECT_EQ(decoded->scale(), 1);
        EXPECT_EQ(decoded->pixels(), original->pixels());
    }
}

TEST(Image, JpegRoundTripStaysClose) {
    const auto original = gradientImage(48, 32);
    const auto decoded = Image::decode(encodedJpeg(*original, 0.9));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->pixelWidth(), 48u);
    ASSERT_EQ(decoded->pixelHeight(), 32u);
    long total = 0;
    int worst = 0;
    // Every byte counts toward both the mean and the worst case, alpha included. The mean absolute
    // difference per byte must stay under 2, and no byte may differ by more than 16.
    for (std::size_t i = 0; i < original->pixels().size(); ++i) {
        const int difference = std::abs(int{original->pixels()[i]} - int{decoded->pixels()[i]});
        if (i % 4 == 3) {
            EXPECT_EQ(decoded->pixels()[i], 255) << "JPEG decodes opaque";
        }
        total += difference;
        worst = std::max(worst, difference);
    }
    EXPECT_LT(double(total) / double(original->pixels().size()), 2.0);
    EXPECT_LE(worst, 16);
}

TEST(Image, JpegDataGrowsWithQuality) {
    const auto noisy = noiseImage(64, 64, /*opaque*/ true);
    std::size_t previous = 0;
    // On noise, each step up in quality must give a strictly larger file, and each file must
    // decode at its full width.
    for (const double quality : {0.0, 0.025, 0.1, 0.5, 1.0}) {
        SCOPED_TRACE(quality);
        const auto data = encodedJpeg(*noisy, quality);
        EXPECT_GT(data.size(), previous);
        previous = data.size();
        const auto decoded = Image::decode(data);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), 64u);
    }
    // -3 and 7 give the same bytes as 0 and 1, while NaN yields no data at all.
    EXPECT_EQ(noisy->jpegData(-3), noisy->jpegData(0)) << "quality is clamped";
    EXPECT_EQ(noisy->jpegData(7), noisy->jpegData(1));
    EXPECT_FALSE(noisy->jpegData(std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST(Image, JpegDataCompositesTransparencyOverBlack) {
    // Every pixel is white with alpha 0. JPEG keeps no alpha, so the pixel comes back opaque
    // black.
    Bytes clearWhite(8 * 8 * 4, 255);
    for (std::size_t i = 3; i < clearWhite.size(); i += 4)
        clearWhite[i] = 0;
    const auto decoded = Image::decode(encodedJpeg(*Image::make(8, 8, clearWhite), 1));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(pixelAt(*decoded, 3, 3), (Rgba{0, 0, 0, 255}));
}

TEST(Image, DecodesTheFirstFrameOfAGif) {
    const auto image = Image::decode(twoFrameGif());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2u);
    // A GIF decodes to a still image of its first frame, with nothing in images().
    EXPECT_TRUE(image->images().empty());
    EXPECT_EQ(pixelAt(*image, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*image, 1, 0), (Rgba{0, 0, 255, 255}));
}

TEST(Image, RejectsDamagedAndOversizedInput) {
    const Bytes png = encodedPng(*noiseImage(16, 16, false));
    const Bytes jpeg = encodedJpeg(*noiseImage(16, 16, true), 0.8);
    const Bytes gif = twoFrameGif();
    // The size-rewriting cases start from these tiny files, so each must be refused on its
    // declared size alone, with far too little pixel data behind it.
    const Bytes tinyPng = encodedPng(*noiseImage(2, 2, false));
    const Bytes tinyJpeg = encodedJpeg(*noiseImage(2, 2, true), 0.8);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // In "PNG without its end" the last 12 bytes are the empty IEND chunk (length, type and CRC),
    // so every pixel is present and only the end is missing.
    const Case cases[] = {
        {"nothing", {}},
        {"garbage", Bytes{'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3, 0xFF, 0xD8}},
        {"PNG signature only", prefix(png, 8)},
        {"PNG cut in its header", prefix(png, 20)},
        {"PNG cut in its pixels", prefix(png, png.size() / 2)},
        {"PNG without its end", prefix(png, png.size() - 12)},
        {"PNG claiming 100000 x 100000", withPngSize(tinyPng, 100000, 100000)},
        {"PNG wider than the limit", withPngSize(tinyPng, Image::maxDimension + 1, 1)},
        {"PNG over the pixel limit", withPngSize(tinyPng, 8000, 6000)},
        {"JPEG start only", prefix(jpeg, 3)},
        {"JPEG cut in its header", prefix(jpeg, 100)},
        {"JPEG cut in its pixels", prefix(jpeg, jpeg.size() - 40)},
        {"JPEG claiming 60000 x 60000", withJpegSize(tinyJpeg, 60000, 60000)},
        {"JPEG over the pixel limit", withJpegSize(tinyJpeg, 8000, 6000)},
        {"GIF signature only", prefix(gif, 6)},
        // The one-frame file ends with the frame's last data byte, its block terminator and the trailer.
        {"GIF cut in its first frame", prefix(gif, redBlueGif(1).size() - 3)},
        {"GIF canvas over the pixel limit", withGifCanvas(gif, 8000, 6000)},
        {"GIF canvas wider than the limit", withGifCanvas(gif, Image::maxDimension + 1, 1)},
        {"GIF with an empty canvas", withGifCanvas(gif, 0, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Image::decode(c.bytes));
    }
}

TEST(Image, TheDeclaredSizeAndPixelsAreReadFromTheHeaderAlone) {
    const Bytes png = encodedPng(*noiseImage(30, 20, false));
    const Bytes jpeg = encodedJpeg(*noiseImage(30, 20, true), 0.8);
    const Bytes gif = twoFrameGif();
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<Size> size;
    };
    // A stuffed 0x00 the decoder skips, whose "length" would land this walk on a planted 1 x 1 frame header
    // while the decoder reads the real one after it.
    Bytes planted{0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x02, 0xFF, 0xC0, 0x00, 0x0B,
                  0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00};
    planted.insert(planted.end(), jpeg.begin() + 2, jpeg.end());
    // Eight signature bytes, then four bytes each for IHDR's length, type, width and height, end
    // at byte 24. Cutting at 20 loses the height.
    const Case cases[] = {
        {"PNG", png, Size{30, 20}},
        {"PNG header only", prefix(png, 24), Size{30, 20}},
        {"PNG claiming 8192 x 4882, never decoded", withPngSize(png, 8192, 4882), Size{8192, 4882}},
        {"PNG cut before its size", prefix(png, 20), std::nullopt},
        {"JPEG", jpeg, Size{30, 20}},
        {"JPEG claiming 60000 x 40000", withJpegSize(jpeg, 60000, 40000), Size{60000, 40000}},
        {"JPEG start only", prefix(jpeg, 3), std::nullopt},
        {"JPEG with a stuffed byte before a planted frame header", planted, std::nullopt},
        {"GIF", gif, Size{2, 2}},
        {"GIF canvas of 8000 x 6000", withGifCanvas(gif, 8000, 6000), Size{8000, 6000}},
        {"GIF signature only", prefix(gif, 6), std::nullopt},
        {"garbage", Bytes{'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3, 0xFF, 0xD8}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Image::declaredSize(c.bytes), c.size);
        // The product is taken in 64 bits: declaredPixels is the declared width times height, or
        // nothing when no size is found.
        const auto pixels = c.size ? std::optional(std::uint64_t{c.size->first} * c.size->second) : std::nullopt;
        EXPECT_EQ(Image::declaredPixels(c.bytes), pixels);
    }
    // A JPEG whose markers end before its frame header says nothing.
    Bytes cut = jpeg;
    // The search starts after the two-byte start-of-image marker. It keeps the first 0xFF 0xC0
    // frame marker and its two length bytes, and cuts off the precision and dimensions that
    // follow.
    for (std::size_t i = 2; i + 1 < cut.size(); ++i) {
        if (cut[i] == 0xFF && cut[i + 1] == 0xC0) {
            cut.resize(i + 4);
            break;
        }
    }
    EXPECT_EQ(Image::declaredPixels(cut), std::nullopt);
}

TEST(Image, TheMemoryADecodeNeedsIsReadFromTheHeader) {
    // 64 × 64 is 4096 pixels, so the RGBA output alone is 16384 bytes.
    constexpr std::uint32_t side = 64;
    constexpr std::uint64_t pixels = side * side;
    const auto picture = gradientImage(side, side);
    const Bytes baseline = *JpegCodec::encode(*picture, 0.8);
    const Bytes progressive = *JpegCodec::encode(*picture, 0.8, true);
    const Bytes png = encodedPng(*picture);

    const auto baselineBytes = Image::decodeBytesNeeded(baseline);
    ASSERT_TRUE(baselineBytes);
    // The baseline estimate covers the four output bytes per pixel, plus less than three more per
    // pixel.
    EXPECT_GE(*baselineBytes, pixels * 4);
    EXPECT_LT(*baselineBytes, pixels * 4 + pixels * 3);
    // Besides that, libjpeg keeps every coefficient of a progressive file: two bytes for each luma sample
    // and for each of the quarter-size chroma ones (its default 4:2:0 sampling).
    EXPECT_EQ(Image::decodeBytesNeeded(progressive), *baselineBytes + pixels * 3);
    // With eight-byte pointers this comes to 16384 + 1026 + 512 + 65536 = 83458 bytes.
    EXPECT_EQ(Image::decodeBytesNeeded(png),
              pixels * 4 + 2 * (side * 8 + 1) + side * sizeof(void*) + 64 * 1024);

    // A JPEG whose markers end before its first scan says nothing of how it decodes.
    Bytes beforeScan = progressive;
    // The file is cut just after the first start-of-scan marker 0xFF 0xDA, before its length, so
    // no scan header can be read.
    for (std::size_t i = 2; i + 1 < beforeScan.size(); ++i) {
        if (beforeScan[i] == 0xFF && beforeScan[i + 1] == 0xDA) {
            beforeScan.resize(i + 2);
            break;
        }
    }
    for (const Bytes& unreadable : {prefix(baseline, 3), prefix(png, 20), beforeScan,
                                    Bytes{'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3, 0xFF, 0xD8}}) {
        EXPECT_EQ(Image::decodeBytesNeeded(unreadable), std::nullopt);
    }
    // maxPixels × 10 leaves room for four output bytes plus six more per pixel, enough for
    // two-byte coefficients of three full-size components.
    EXPECT_GE(Image::largestDecodeBytes, Image::maxPixels * (4 + 6));
}

TEST(Image, APaddedPngIsRefusedWithoutInflatingItsPadding) {
    // Two GiB of zeros behind one pixel, in about 2 MiB of file.
    const Bytes padded = paddedPng(2048);
    ASSERT_GT(padded.size(), 1024u * 1024);
    DecodeReport report;
    // The refusal is made on the header. A bytesRead under 100 shows the compressed data was never
    // inflated.
    EXPECT_FALSE(PngCodec::decode(padded, &report));
    EXPECT_EQ(report.refusal, PngCodec::outOfProportion);
    EXPECT_LT(report.bytesRead, 100u); // the header chunk; the image data is never read

    // Padding within the allowance is decoded, and reading stops with the pixel's row.
    const Bytes slight = paddedPng(48);
    // This is the same report object reused; this time it shows reading stopped before half the
    // file.
    const auto image = PngCodec::decode(slight, &report);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelAt(*image, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_LT(report.bytesRead, slight.size() / 2);

    // A JPEG far larger than its pixels could need is refused the same way.
    Bytes jpeg = encodedJpeg(*noiseImage(2, 2, true), 0.8);
    // Two MiB of zeros go in before the last two bytes, the end-of-image marker. The JPEG decoder
    // reports the same outOfProportion refusal that PngCodec defines.
    jpeg.insert(jpeg.end() - 2, 2 * 1024 * 1024, 0);
    EXPECT_FALSE(JpegCodec::decode(jpeg, &report));
    EXPECT_EQ(report.refusal, PngCodec::outOfProportion);
}

TEST(Image, AnimatedImageHoldsFramesAndDuration) {
    const auto first = Image::make(4, 2, Bytes(4 * 2 * 4, 1), 2);
    const auto second = Image::make(4, 2, Bytes(4 * 2 * 4, 2), 2);
    // Two 4 × 2 frames at scale 2 over 0.75 s. The size of 2 × 1 points, the pixels and the PNG
    // data all come from the first frame.
    const auto animated = Image::animated({first, second}, 0.75);
    ASSERT_TRUE(animated);
    ASSERT_EQ(animated->images().size(), 2u);
    EXPECT_EQ(animated->images()[1], second);
    EXPECT_EQ(animated->duration(), 0.75);
    EXPECT_EQ(animated->size(), (Image::Size{2, 1}));
    EXPECT_EQ(animated->pixels(), first->pixels());
    EXPECT_EQ(animated->pngData(), first->pngData());

    // An empty frame list, a null frame or a negative duration is refused.
    EXPECT_FALSE(Image::animated({}, 1));
    EXPECT_FALSE(Image::animated({first, nullptr}, 1));
    EXPECT_FALSE(Image::animated({first}, -1));
}

// PNG files in the layouts other encoders write (grey, grey with alpha, RGB, a palette with
// transparency) decode to the same RGBA as their source.
TEST(Image, DecodesEveryPngColourLayoutToRgba) {
    struct Case {
        const char* what;
        png_uint_32 format;
        int channels;
    };
    const Case cases[] = {
        {"grey", PNG_FORMAT_GRAY, 1},
        {"grey and alpha", PNG_FORMAT_GA, 2},
        {"RGB", PNG_FORMAT_RGB, 3},
    };
    const std::uint32_t width = 5, height = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes samples;
        // Samples are i × 17 kept modulo 256, so i = 15 gives 255 and i = 16 gives 16, spreading
        // values over the whole byte range.
        for (std::uint32_t i = 0; i < width * height * c.channels; ++i)
            samples.push_back(static_cast<std::uint8_t>(i * 17));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = c.format;
        png_alloc_size_t size = 0;
        // With a null buffer, the call only stores the needed size. The second call writes the
        // file, and resize trims it to what was written. A row stride of 0 asks for packed rows.
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr));
        Bytes file(size);
        ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, samples.data(), 0, nullptr));
        file.resize(size);

        const auto decoded = Image::decode(file);
        ASSERT_TRUE(decoded);
        for (std::uint32_t i = 0; i < width * height; ++i) {
            const std::uint8_t* s = samples.data() + i * c.channels;
            // Grey is copied into red, green and blue. Alpha is the second sample for
            // grey-and-alpha, and 255 otherwise.
            const Rgba expected = c.channels == 3   ? Rgba{s[0], s[1], s[2], 255}
                                  : c.channels == 2 ? Rgba{s[0], s[0], s[0], s[1]}
                                                    : Rgba{s[0], s[0], s[0], 255};
            EXPECT_EQ(pixelAt(*decoded, i % width, i / width), expected) << i;
        }
    }

    // A palette of three colours, the second half transparent.
    const std::uint8_t palette[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    const std::uint8_t indices[] = {0, 1, 2, 2, 1, 0};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = 3;
    // Here a 1024-byte buffer and its capacity are passed at once, with no separate sizing call.
    Bytes file(1024);
    png_alloc_size_t size = file.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, indices, 0, palette));
    file.resize(size);
    const auto decoded = Image::decode(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(pixelAt(*decoded, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*decoded, 1, 0), (Rgba{0, 255, 0, 128}));
    // Only alpha is compared for the fully transparent pixel.
    EXPECT_EQ(pixelAt(*decoded, 2, 0)[3], 0);
}
