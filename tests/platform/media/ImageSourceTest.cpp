/*
 * Tests ImageSource on GIFs built with writeGif and on PNG and JPEG bytes. compositingFrames
 * describes one five-frame 4 × 4 animation that covers disposal, transparency, a local colour map,
 * clipping and interlacing. expectedCanvases holds what each frame should look like, and
 * expectCanvas compares them pixel by pixel after asserting the 4 × 4 size. The same file is then
 * used to check delays, cut files, rejected input and the frame limit.
 */
#include "platform/media/ImageSource.h"

#include "platform/media/GifAnimation.h"
#include "platform/media/Image.h"

#include "GeneratedImages.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

// Alpha is part of each value, so a pixel disposed to the background must equal clear (all zero),
// not merely look dark.
constexpr Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
    yellow{255, 255, 0, 255}, clear{0, 0, 0, 0};

// A 4 × 4 animation that exercises each way a frame meets the canvas:
//   0: the whole canvas red; kept.
//   1: a 2 × 2 yellow square at (1, 1) from a local colour map, its top-left pixel transparent;
//      disposed to the (clear) background.
//   2: one blue pixel at (3, 3); restored to what was there before.
//   3: one green pixel at (0, 0), with no graphic control extension.
//   4: an interlaced 2 × 10 frame at (3, 0), rows red, green, blue, white over and over, mostly off
//      the canvas.
std::vector<GifFrameSpec> compositingFrames() {
    // Each of the ten rows is two pixels of index y % 4, so the rows cycle red, green, blue, white
    // through globalColors. Only column x = 3 of rows 0 to 3 lands on the canvas.
    std::vector<std::uint8_t> stripes;
    for (int y = 0; y < 10; ++y)
        stripes.insert(stripes.end(), 2, static_cast<std::uint8_t>(y % 4));
    return {
        {.width = 4,
         .height = 4,
         .indices = std::vector<std::uint8_t>(16, 0),
         .delayCentiseconds = 10,
         .disposal = DISPOSE_DO_NOT},
        {.left = 1,
         .top = 1,
         .width = 2,
         .height = 2,
         .indices = {0, 1, 1, 1},
         .delayCentiseconds = 0,
         .disposal = DISPOSE_BACKGROUND,
         .transparent = 0,
         .localColors = {{0, 0, 0}, {255, 255, 0}}},
        {.left = 3, .top = 3, .indices = {2}, .delayCentiseconds = 1, .disposal = DISPOSE_PREVIOUS},
        {.indices = {1}},
        {.left = 3, .width = 2, .height = 10, .indices = stripes, .delayCentiseconds = 2, .interlaced = true},
    };
}

// Indices 0 to 3 in the frames and in stripes pick red, green, blue and white, in the order of the
// Rgba constants above.
const std::vector<Rgb> globalColors{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// The expected canvas after each frame, row by row.
std::vector<std::vector<Rgba>> expectedCanvases() {
    std::vector<Rgba> canvas(16, red);
    std::vector<std::vector<Rgba>> expected{canvas};
    // Frame 1 draws yellow at (2,1), (1,2) and (2,2). Its index-0 pixel at (1,1) is transparent,
    // so the red beneath shows.
    canvas[1 * 4 + 2] = canvas[2 * 4 + 1] = canvas[2 * 4 + 2] = yellow;
    expected.push_back(canvas);
    // Background disposal clears frame 1's whole 2 × 2 rectangle, including the pixel it left
    // transparent, before frame 2 adds blue.
    canvas[1 * 4 + 1] = canvas[1 * 4 + 2] = canvas[2 * 4 + 1] = canvas[2 * 4 + 2] = clear;
    canvas[3 * 4 + 3] = blue;
    expected.push_back(canvas);
    // Frame 2's restore-to-previous disposal puts the red back at (3,3) before frame 3 draws.
    canvas[3 * 4 + 3] = red;
    canvas[0] = green;
    expected.push_back(canvas);
    // Frame 3's green stays. Frame 4 writes column 3 from its de-interlaced rows 0 to 3; its
    // column x = 4 and its last six rows fall outside the canvas.
    canvas[0 * 4 + 3] = red;
    canvas[1 * 4 + 3] = green;
    canvas[2 * 4 + 3] = blue;
    canvas[3 * 4 + 3] = white;
    expected.push_back(canvas);
    return expected;
}

void expectCanvas(const std::shared_ptr<const Image>& image, const std::vector<Rgba>& expected) {
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 4u);
    ASSERT_EQ(image->pixelHeight(), 4u);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(*image, x, y), expected[y * 4 + x]) << x << "," << y;
}

} // namespace

TEST(ImageSource, CompositesEachGifFrameOntoTheFullCanvas) {
    const auto source = ImageSource::make(writeGif(4, 4, globalColors, compositingFrames()));
    ASSERT_TRUE(source);
    const auto expected = expectedCanvases();
    ASSERT_EQ(source->count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        expectCanvas(source->imageAt(i), expected[i]);
    }
    // Out of order, as a view that jumps back would ask.
    for (const std::size_t i : {3u, 1u, 4u, 0u, 2u}) {
        SCOPED_TRACE("again, frame " + std::to_string(i));
        expectCanvas(source->imageAt(i), expected[i]);
    }
    EXPECT_FALSE(source->imageAt(expected.size()));
}

TEST(ImageSource, GifPropertiesGiveUnclampedAndClampedDelays) {
    const auto source = ImageSource::make(writeGif(4, 4, globalColors, compositingFrames()));
    ASSERT_TRUE(source);
    // Each pair gives the delay as written and then as clamped. Delays below 0.011 s, zero
    // included, become 0.1 s, while 0.02 s is kept. A frame without a graphic control extension
    // still has default properties; only an index past the end gives none.
    const std::optional<GIFProperties> expected[] = {
        GIFProperties{0.1, 0.1},   // 10 cs
        GIFProperties{0.0, 0.1},   // 0 cs
        GIFProperties{0.01, 0.1},  // 1 cs: below 0.011
        GIFProperties{},           // no graphic control extension
        GIFProperties{0.02, 0.02}, // 2 cs
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(source->propertiesAt(i), expected[i]);
    }
    EXPECT_FALSE(source->propertiesAt(std::size(expected)));
}

TEST(ImageSource, PngAndJpegHaveOneFrameAndNoGifProperties) {
    const auto original = noiseImage(3, 2, /*opaque*/ true);
    for (const auto& bytes : {*original->pngData(), *original->jpegData(0.9)}) {
        const auto source = ImageSource::make(bytes);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->count(), 1u);
        ASSERT_TRUE(source->imageAt(0));
        EXPECT_EQ(source->imageAt(0)->pixelWidth(), 3u);
        EXPECT_FALSE(source->imageAt(1));
        EXPECT_FALSE(source->propertiesAt(0));
    }
}

TEST(ImageSource, KeepsTheWholeFramesOfACutGif) {
    const auto frames = compositingFrames();
    const Bytes full = writeGif(4, 4, globalColors, frames);
    // Subtracting one drops the trailer, which leaves the length of a file holding frames 0 and 1.
    // The test takes this as the offset where frame 2 begins in full.
    const std::size_t twoFramesEnd =
        writeGif(4, 4, globalColors, {frames[0], frames[1]}).size() - 1; // no trailer

    const auto withoutTrailer = ImageSource::make(prefix(full, full.size() - 1));
    ASSERT_TRUE(withoutTrailer);
    EXPECT_EQ(withoutTrailer->count(), frames.size());

    // Twelve bytes past that offset stops inside frame 2. That frame is dropped, while the two
    // whole frames are kept and composite as before.
    const auto cutInThirdFrame = ImageSource::make(prefix(full, twoFramesEnd + 12));
    ASSERT_TRUE(cutInThirdFrame);
    EXPECT_EQ(cutInThirdFrame->count(), 2u);
    expectCanvas(cutInThirdFrame->imageAt(1), expectedCanvases()[1]);

    EXPECT_FALSE(ImageSource::make(prefix(full, 30))) << "cut before the first frame's pixels";
}

TEST(ImageSource, RejectsWhatDoesNotDecode) {
    const Bytes gif = writeGif(4, 4, globalColors, compositingFrames());
    // giflib's encoder insists on a colour map, so take the global one out afterwards: flag and entries.
    Bytes noColourMap = writeGif(2, 1, {{1, 2, 3}, {4, 5, 6}}, {{.width = 2, .indices = {0, 1}}});
    ASSERT_FALSE(noColourMap.empty());
    // Offset 10 is the logical screen descriptor's packed byte, whose top bit flags a global
    // colour table; the six bytes from offset 13 are its two three-byte entries.
    noColourMap[10] &= 0x7F;
    noColourMap.erase(noColourMap.begin() + 13, noColourMap.begin() + 19);
    // The unmodified two-colour file decodes, so any rejection of noColourMap comes from removing
    // its colour map alone.
    ASSERT_TRUE(Image::decode(writeGif(2, 1, {{1, 2, 3}, {4, 5, 6}}, {{.width = 2, .indices = {0, 1}}})));
    for (const auto& bytes :
         {Bytes{}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, Bytes(64, 0x47), noColourMap,
          withGifCanvas(gif, 8000, 6000), prefix(*noiseImage(9, 9, false)->pngData(), 60)}) {
        EXPECT_FALSE(ImageSource::make(bytes));
    }
}

TEST(ImageSource, ReadsNoMoreThanTheFrameLimit) {
    const GifFrameSpec dot{.indices = {1}, .delayCentiseconds = 1};
    // Five frames more than maxFrames are written; each is one green pixel at index 1.
    const auto source = ImageSource::make(
        writeGif(1, 1, globalColors, std::vector<GifFrameSpec>(GifAnimation::maxFrames + 5, dot)));
    ASSERT_TRUE(source);
    // Reading stops at maxFrames instead of failing, and the last frame kept still composites.
    EXPECT_EQ(source->count(), GifAnimation::maxFrames);
    EXPECT_EQ(pixelAt(*source->imageAt(GifAnimation::maxFrames - 1), 0, 0), green);
}
