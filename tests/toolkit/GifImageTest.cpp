/*
 * Checks how GifImage builds animations. It takes each frame's delay from GIF properties, turns it
 * into whole milliseconds, takes the greatest common divisor, and repeats each frame delay/gcd
 * times so that every frame plays at one uniform step. It then decodes from bytes, from the host
 * bundle by name, as a data asset and by URL, logging one line per failure. loadGif must decode on
 * a worker and set the image on the main queue. gifWithDelays builds the test GIFs.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "support/ScratchDirectory.h"
#include "platform/foundation/URL.h"
#include "platform/media/GeneratedImages.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "support/TestEnvironment.h"
#include "toolkit/GifImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zorvane {
namespace {

using testing::GifFrameSpec;

// A 2 × 2 GIF with one frame per entry, each a different colour; none means no graphic control extension.
Bytes gifWithDelays(const std::vector<std::optional<int>>& centiseconds) {
    // Each frame is 2 × 2 and filled with one palette index, cycling 0 to 3, so neighbouring
    // frames differ.
    std::vector<GifFrameSpec> frames;
    std::uint8_t index = 0;
    for (const auto& delay : centiseconds) {
        GifFrameSpec frame;
        frame.width = 2;
        frame.height = 2;
        frame.indices.assign(4, index++ % 4);
        frame.delayCentiseconds = delay;
        frames.push_back(frame);
    }
    return testing::writeGif(2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, frames);
}

// A 1 × 1 opaque grey image; the shade keeps the frames distinct when compared.
std::shared_ptr<const Image> still(std::uint8_t shade) { return Image::make(1, 1, {shade, shade, shade, 255}); }

// The unclamped delay is used when positive. Otherwise the clamped delay is used when positive,
// and otherwise 0.1. NaN and negative values fall through to 0.1, while values above zero, such as
// 0.02, are kept unchanged.
TEST(GifImageTest, FrameDelayPrefersTheUnclampedDelayAndDefaultsToATenth) {
    struct Case {
        const char* name;
        std::optional<GIFProperties> properties;
        double delay;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"no GIF properties", std::nullopt, 0.1},
        {"no delays", GIFProperties{}, 0.1},
        {"unclamped 0 falls back to clamped", GIFProperties{0.0, 0.1}, 0.1},
        {"both 0", GIFProperties{0.0, 0.0}, 0.1},
        {"unclamped wins over clamped", GIFProperties{0.05, 0.1}, 0.05},
        {"no lower clamp", GIFProperties{0.02, 0.1}, 0.02},
        {"negative", GIFProperties{-1.0, -1.0}, 0.1},
        {"not a number", GIFProperties{nan, std::nullopt}, 0.1},
        {"only a clamped delay", GIFProperties{std::nullopt, 0.07}, 0.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GifImage::delayForProperties(c.properties), c.delay);
    }
}

// Whole milliseconds are cut, not rounded: 2.01 × 1000 is just under 2010 in doubles, so it gives
// 2009. Values under a millisecond and infinity give 100.
TEST(GifImageTest, DelaysBecomeWholeMillisecondsNeverZero) {
    struct Case {
        double delay;
        std::int64_t milliseconds;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    for (const auto c : {Case{0.1, 100}, Case{0.07, 70}, Case{2.01, 2009}, Case{0.0009, 100}, Case{1e-9, 100},
                         Case{infinity, 100}, Case{655.35, 655350}}) {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(GifImage::milliseconds(c.delay), c.milliseconds);
    }
}

// A missing value or a zero counts as absent, so the gcd is the other value, or 0 when both are
// missing. The array form returns 1 when empty and the value itself for a single entry.
TEST(GifImageTest, GreatestCommonDivisors) {
    struct Pair {
        std::optional<std::int64_t> a, b;
        std::int64_t gcd;
    };
    for (const auto c : {Pair{std::nullopt, std::nullopt, 0}, Pair{std::nullopt, 5, 5}, Pair{5, std::nullopt, 5},
                         Pair{12, 18, 6}, Pair{18, 12, 6}, Pair{100, 100, 100}, Pair{0, 100, 100}, Pair{7, 0, 7}}) {
        SCOPED_TRACE(::testing::Message() << (c.a ? *c.a : -1) << ", " << (c.b ? *c.b : -1));
        EXPECT_EQ(GifImage::gcdForPair(c.a, c.b), c.gcd);
    }
    struct List {
        std::vector<std::int64_t> values;
        std::int64_t gcd;
    };
    for (const auto& c : {List{{}, 1}, List{{40}, 40}, List{{70, 50}, 10}, List{{100, 200, 100}, 100}}) {
        SCOPED_TRACE(c.values.size());
        EXPECT_EQ(GifImage::gcdForArray(c.values), c.gcd);
    }
}

TEST(GifImageTest, FramesRepeatInProportionToTheirDelays) {
    const auto f0 = still(0), f1 = still(1), f2 = still(2);
    using Frames = std::vector<std::shared_ptr<const Image>>;
    struct Case {
        const char* name;
        std::vector<GifImage::Frame> frames;
        Frames expected;
        double duration;
    };
    // 100, 200 and 100 ms have a gcd of 100, giving 1 + 2 + 1 = 4 frames. 70 and 50 have a gcd of
    // 10, giving 7 + 5 copies. The duration is the sum of the delays that were kept.
    const Case cases[] = {
        {"0.1, 0.2, 0.1", {{f0, 0.1}, {f1, 0.2}, {f2, 0.1}}, {f0, f1, f1, f2}, 0.4},
        {"0.07, 0.05", {{f0, 0.07}, {f1, 0.05}}, {f0, f0, f0, f0, f0, f0, f0, f1, f1, f1, f1, f1}, 0.12},
        // A frame that failed to decode leaves with its delay: the later frames keep their own.
        {"undecodable middle frame", {{f0, 0.1}, {nullptr, 0.3}, {f2, 0.2}}, {f0, f2, f2}, 0.3},
        {"undecodable last frame", {{f0, 0.1}, {f1, 0.2}, {nullptr, 0.1}}, {f0, f1, f1}, 0.3},
        // Under a millisecond would give a zero divisor; such a frame takes the default tenth.
        {"sub-millisecond delay", {{f0, 0.0005}, {f1, 0.2}}, {f0, f1, f1}, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = GifImage::animatedImage(c.frames);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->images(), c.expected);
        EXPECT_NEAR(image->duration(), c.duration, 1e-12);
    }
    // With no decodable frame, or no frames at all, there is no image.
    EXPECT_EQ(GifImage::animatedImage({{nullptr, 0.1}}), nullptr);
    EXPECT_EQ(GifImage::animatedImage({}), nullptr);
}

TEST(GifImageTest, DecodesGifBytesWithTheirTiming) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t frames;
        double duration;
    };
    // Centiseconds map to the same step as seconds: 10, 20 and 10 cs give 4 frames. A frame
    // without a control extension takes 0.1, so 0.1 and 0.2 give 3 frames and 0.3. 0 cs plays at
    // 0.1, so 0.1 and 0.1 give 2 frames and 0.2. A PNG has no GIF properties and becomes one frame
    // of 0.1.
    const Case cases[] = {
        {"10, 20, 10 cs", gifWithDelays({10, 20, 10}), 4, 0.4},
        {"7 and 5 cs", gifWithDelays({7, 5}), 12, 0.12},
        {"no control extension", gifWithDelays({std::nullopt, 20}), 3, 0.3},
        {"0 cs plays at the clamped tenth", gifWithDelays({0, 10}), 2, 0.2},
        {"a PNG is one frame of a tenth", *still(9)->pngData(), 1, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        auto image = GifImage::gif(std::span<const std::uint8_t>(c.bytes));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->images().size(), c.frames);
        EXPECT_NEAR(image->duration(), c.duration, 1e-12);
    }
    // The log is captured from here, so only the failure below is expected in it.
    testing::TestEnvironment env;
    CapturingSink& log = env.log();
    const Bytes garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_EQ(GifImage::gif(std::span<const std::uint8_t>(garbage)), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"GifImage: Source for the image does not exist"});
}

class GifImageReadersTest : public ::testing::Test {
  protected:
    // Writes connecting.gif (10 and 20 cs, which make 3 frames) and data/cloudnew in the host
    // root, and onlyInLibrary.gif in the library root. The bundles then point at these roots. The
    // members, the environment included, are built before this body runs.
    GifImageReadersTest() {
        std::filesystem::create_directories(host_.path() / "data");
        FileManager::defaultManager().write(gifWithDelays({10, 20}), host_ / "connecting.gif", true);
        FileManager::defaultManager().write(gifWithDelays({10}), host_.path() / "data" / "cloudnew", true);
        FileManager::defaultManager().write(gifWithDelays({10}), library_ / "onlyInLibrary.gif", true);
        Bundle::main().setRoot(host_.path());
        Bundle::library().setRoot(library_.path());
    }

    // With manual workers, background tasks wait until workers().runAll() is called.
    testing::TestEnvironment env{{.manualWorkers = true}};
    CapturingSink& log = env.log();
    testing::ScratchDirectory host_;
    testing::ScratchDirectory library_;
};

TEST_F(GifImageReadersTest, ReadsFromTheHostBundleAndReportsWhatIsMissing) {
    auto connecting = GifImage::gif("connecting");
    ASSERT_TRUE(connecting);
    EXPECT_EQ(connecting->images().size(), 3u);
    EXPECT_TRUE(GifImage::gifAsset("cloudnew"));
    EXPECT_TRUE(GifImage::gifURL(URL::fileURL((host_ / "connecting.gif").string()).absoluteString()));
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(GifImage::gif("missing"), nullptr);
    // Only the main bundle is searched, so a file that exists only in the library is reported as
    // missing.
    EXPECT_EQ(GifImage::gif("onlyInLibrary"), nullptr);
    EXPECT_EQ(GifImage::gifAsset("missing"), nullptr);
    EXPECT_EQ(GifImage::gifURL("not a url"), nullptr);
    EXPECT_EQ(GifImage::gifURL(URL::fileURL((host_ / "missing.gif").string()).absoluteString()), nullptr);
    // Each failed lookup adds one line, in call order, and names the method that failed.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "GifImage: This image named \"missing\" does not exist",
                               "GifImage: This image named \"onlyInLibrary\" does not exist",
                               "GifImage: Cannot turn image named \"missing\" into NSDataAsset",
                               "GifImage: This image named \"not a url\" does not exist",
                               "GifImage: Cannot turn image named \"" +
                                   URL::fileURL((host_ / "missing.gif").string()).absoluteString() + "\" into NSData",
                           }));
}

TEST_F(GifImageReadersTest, LoadGifDecodesOnAWorkerAndSetsTheImageOnTheMainQueue) {
    auto view = std::make_shared<ImageView>(still(1));
    GifImage::loadGif(view, "connecting");
    env.runUntilIdle();
    // The view still holds its still image, which has no frames, because the decode has not run
    // yet.
    EXPECT_EQ(view->image()->images().size(), 0u); // not yet: the worker has not run
    env.workers().runAll();
    // The worker's result is only applied once the main queue runs.
    env.runUntilIdle();
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->images().size(), 3u);

    // A failed asset lookup sets the view's image to nothing rather than keeping the old one.
    GifImage::loadGifAsset(view, "missing"); // no image clears the view
    env.workers().runAll();
    env.runUntilIdle();
    EXPECT_EQ(view->image(), nullptr);
}

} // namespace
} // namespace zorvane
