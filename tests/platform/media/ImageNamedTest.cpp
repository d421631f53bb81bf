/*
 * Checks how Image::named resolves a name inside a given bundle. SetUp writes generated images
 * into two scratch directories, each wrapped in a Bundle. The cases cover several things: choosing
 * between 1x and @2x files by preferred scale, decoding a multi-frame GIF into an animated image,
 * and refusing names that are missing, belong to the other bundle, point at a damaged file or look
 * like paths.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"

#include "GeneratedImages.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

// A library bundle with a still image in two scales, an animated GIF and a damaged file, and a host
// bundle with an image of its own.
class ImageNamedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The @2x file has twice the pixels of the 1x file (8×12 against 4×6), so both are the
        // same size in points.
        put(library_ / "images/tick.png", *noiseImage(4, 6, false)->pngData());
        put(library_ / "images/tick@2x.png", *noiseImage(8, 12, false)->pngData());
        put(library_ / "images/photo.jpg", *noiseImage(5, 5, true)->jpegData(0.8));
        // A 20-centisecond delay is 0.2 s; the blue frame's 0 is counted as 0.1 s by the loader.
        const GifFrameSpec red{.width = 2, .height = 2, .indices = {0, 0, 0, 0}, .delayCentiseconds = 20};
        const GifFrameSpec blue{.width = 2, .height = 2, .indices = {1, 1, 1, 1}, .delayCentiseconds = 0};
        put(library_ / "images/loading.gif", writeGif(2, 2, {{255, 0, 0}, {0, 0, 255}}, {red, blue}));
        put(library_ / "images/broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
        put(host_ / "images/cloudnew.png", *noiseImage(3, 3, false)->pngData());
    }

    // An ASSERT failure here returns only from put, so SetUp carries on, but the failure is still
    // recorded.
    static void put(const std::filesystem::path& path, const Bytes& bytes) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(FileManager::defaultManager().write(bytes, path, false).ok());
    }

    ScratchDirectory library_;
    ScratchDirectory host_;
    // Members are initialised in declaration order, so the scratch directories exist before the
    // bundles are built on their paths.
    Bundle libraryBundle_{library_.path()};
    Bundle hostBundle_{host_.path()};
};

} // namespace

TEST_F(ImageNamedTest, FindsEachKindInItsOwnBundle) {
    struct Case {
        const char* name;
        const Bundle& bundle;
        double preferredScale;
        std::uint32_t pixelWidth;
        double scale;
    };
    // At preferred scale 3 no @3x file exists, and the 1x file is chosen (4 pixels, scale 1), not
    // the @2x one.
    const Case cases[] = {
        {"tick", libraryBundle_, 1, 4, 1},  {"tick", libraryBundle_, 2, 8, 2},
        {"tick", libraryBundle_, 3, 4, 1},  {"photo", libraryBundle_, 1, 5, 1},
        {"cloudnew", hostBundle_, 1, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.preferredScale));
        const auto image = Image::named(c.name, c.bundle, c.preferredScale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->scale(), c.scale);
    }
    EXPECT_EQ(Image::named("tick", libraryBundle_, 2)->size(), Image::named("tick", libraryBundle_)->size())
        << "both scales are the same size in points";
}

TEST_F(ImageNamedTest, AGifWithSeveralFramesBecomesAnAnimatedImage) {
    const auto image = Image::named("loading", libraryBundle_);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->images().size(), 2u);
    EXPECT_DOUBLE_EQ(image->duration(), 0.2 + 0.1); // the 0-centisecond frame counts as 0.1
    EXPECT_EQ(pixelAt(*image->images()[1], 1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image->size(), (Image::Size{2, 2}));
}

TEST_F(ImageNamedTest, AbsentForeignDamagedOrHostileNamesGiveNoImage) {
    // The path-like names are refused even though images/tick.png exists, and cloudnew lives only
    // in the host bundle.
    for (const char* name : {"missing", "cloudnew", "broken", "../images/tick", "images/tick", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Image::named(name, libraryBundle_));
    }
    EXPECT_FALSE(Image::named("tick", hostBundle_));
}
