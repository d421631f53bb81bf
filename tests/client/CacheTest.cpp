#include "client/Cache.h"
#include "client/ImageViewLoading.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"
#include "platform/net/NetTestSupport.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace zorvane;
using zorvane::testing::LoopbackServer;

namespace {

std::string pngBytes(std::uint32_t side) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 200);
    auto png = Image::make(side, side, std::move(rgba))->pngData();
    return std::string(png->begin(), png->end());
}

class CacheTest : public zorvane::testing::NetTest {
  protected:
    void SetUp() override {
        env.useTransport(transport);
        server.script("/img", LoopbackServer::Scripted{.contentType = "image/png", .body = pngBytes(4)});
        server.script("/json", LoopbackServer::Scripted{.contentType = "image/png", .body = pngBytes(6)});
        server.script("/missing", LoopbackServer::Scripted{.status = 404, .contentType = "text/html", .body = "<html/>"});
    }
};

TEST_F(CacheTest, OneCompletionPerRequestAndRedirectedImagesAreFoundAgain) {
    int calls = 0;
    std::shared_ptr<const Image> got;
    Cache::image(server.url("/redirect"), [&](std::shared_ptr<const Image> image) {
        ++calls;
        got = image;
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    drainTransport();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pixelWidth(), 6u);
    // Found again under the text asked for and under the final address: no second download.
    const auto before = server.requestCount();
    EXPECT_TRUE(Cache::shared().object(server.url("/redirect")));
    EXPECT_TRUE(Cache::shared().object(server.url("/json")));
    EXPECT_EQ(server.requestCount(), before);

    for (std::optional<std::string> bad : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("not a url"),
                                           std::optional<std::string>("ftp://127.0.0.1/x")}) {
        int badCalls = 0;
        Cache::image(bad, [&](std::shared_ptr<const Image> image) {
            ++badCalls;
            EXPECT_FALSE(image);
        });
        env.runUntilIdle();
        EXPECT_EQ(badCalls, 1);
    }
}

TEST_F(CacheTest, CacheIsBoundedByPixelBytes) {
    Cache cache(4 * 4 * 4 * 2); // room for two 4x4 images
    auto image = Image::make(4, 4, std::vector<std::uint8_t>(64, 1));
    cache.setObject(image, "a");
    cache.setObject(image, "b");
    cache.object("a"); // "b" is now the least recently used
    cache.setObject(image, "c");
    EXPECT_TRUE(cache.object("a"));
    EXPECT_FALSE(cache.object("b"));
    EXPECT_TRUE(cache.object("c"));
    EXPECT_EQ(cache.totalBytes(), 128u);
    cache.setObject(Image::make(8, 8, std::vector<std::uint8_t>(256, 1)), "too big");
    EXPECT_FALSE(cache.object("too big"));
}

TEST_F(CacheTest, ImageViewShowsASpinnerThenTheImageOrThePlaceholder) {
    auto placeholder = Image::make(1, 1, std::vector<std::uint8_t>(4, 9));
    auto view = std::make_shared<ImageView>();
    view->setFrame(Rect{Point{0, 0}, Size{90, 60}});

    setImage(*view, server.url("/img"), placeholder);
    ASSERT_EQ(view->subviews().size(), 1u);
    const auto spinner = view->subviews()[0];
    EXPECT_EQ(spinner->tag(), imageLoadingSpinnerTag);
    EXPECT_EQ(spinner->frame(), (Rect{Point{30, 20}, Size{30, 20}}));
    ASSERT_TRUE(waitUntil([&] { return view->subviews().empty(); }));
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), 4u);

    // Cached now: shown at once, no spinner left, no request.
    auto again = std::make_shared<ImageView>();
    const auto before = server.requestCount();
    setImage(*again, server.url("/img"), placeholder);
    EXPECT_TRUE(again->subviews().empty());
    EXPECT_EQ(again->image(), view->image());
    EXPECT_EQ(server.requestCount(), before);

    // No image behind the address: the placeholder, and nothing cached.
    auto missing = std::make_shared<ImageView>();
    setImage(*missing, server.url("/missing"), placeholder);
    ASSERT_TRUE(waitUntil([&] { return missing->subviews().empty(); }));
    EXPECT_EQ(missing->image(), placeholder);
    EXPECT_FALSE(Cache::shared().object(server.url("/missing")));

    // No address at all: the placeholder at once.
    auto none = std::make_shared<ImageView>();
    setImage(*none, std::nullopt, nullptr);
    EXPECT_TRUE(none->subviews().empty());
    EXPECT_FALSE(none->image());
}

TEST_F(CacheTest, ALaterLoadOnTheSameViewWins) {
    auto view = std::make_shared<ImageView>();
    setImage(*view, server.url("/img"), nullptr);
    auto placeholder = Image::make(2, 2, std::vector<std::uint8_t>(16, 3));
    setImage(*view, std::string(), placeholder); // the cell was reused for a row without an image
    EXPECT_EQ(view->image(), placeholder);
    drainTransport();
    EXPECT_EQ(view->image(), placeholder);
}

TEST_F(CacheTest, StopActivityRemovesEveryDirectSubviewTagged100) {
    auto view = std::make_shared<ImageView>();
    auto tagged = std::make_shared<View>();
    tagged->setTag(imageLoadingSpinnerTag);
    auto other = std::make_shared<View>();
    other->setTag(7);
    view->addSubview(tagged);
    view->addSubview(std::make_shared<ActivityIndicator>());
    view->subviews().back()->setTag(imageLoadingSpinnerTag);
    view->addSubview(other);
    stopActivity(*view);
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0], other);
}

TEST_F(CacheTest, OneFetchPerAddressAndAFailureIsRememberedShownAndLoggedOnceWithBoundedBytes) {
    // Six endless links at the default bound stay well under 200 MiB; here the bound is small.
    EXPECT_LE(6 * Cache::maximumPictureBytes(), 200ull * 1024 * 1024);
    const auto defaultBound = Cache::maximumPictureBytes();
    Cache::setMaximumPictureBytes(256 * 1024);
    server.script("/endless", LoopbackServer::Scripted{.behaviour = LoopbackServer::Scripted::Behaviour::endless,
                                                       .contentType = "image/png"});
    std::vector<std::shared_ptr<ImageView>> views;
    for (int picture = 0; picture < 6; ++picture) {
        // Three cells ask for the same picture at once.
        for (int asker = 0; asker < 3; ++asker) {
            views.push_back(std::make_shared<ImageView>());
            setImage(*views.back(), server.url("/endless/" + std::to_string(picture)), nullptr);
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::ranges::all_of(views, [](const auto& view) { return view->subviews().empty(); });
    }));
    for (const auto& view : views) EXPECT_EQ(view->image(), failedPicture());
    EXPECT_EQ(server.requestCount(), 6u);
    // Every redraw shows the failure at once and fetches nothing.
    for (int picture = 0; picture < 6; ++picture) {
        auto redrawn = std::make_shared<ImageView>();
        setImage(*redrawn, server.url("/endless/" + std::to_string(picture)), nullptr);
        EXPECT_EQ(redrawn->image(), failedPicture());
        EXPECT_TRUE(redrawn->subviews().empty());
    }
    env.runUntilIdle();
    EXPECT_EQ(server.requestCount(), 6u);
    EXPECT_EQ(env.logLinesEqualTo("A picture could not be loaded: The reply passes the size limit of 262144 bytes."), 6u);
    Cache::setMaximumPictureBytes(defaultBound);
}

TEST_F(CacheTest, DownloadedBytesAreKeptOnDiskWithinTheirBoundTheLeastRecentlyUsedGoingFirst) {
    EXPECT_GE(Cache::pictureFilesCapacityBytes(), 256ull * 1024 * 1024);
    const auto defaultBound = Cache::pictureFilesCapacityBytes();
    const std::string png = pngBytes(4);
    for (const char* path : {"/p1", "/p2", "/p3"})
        server.script(path, LoopbackServer::Scripted{.contentType = "image/png", .body = png});
    // An address may hold a token; it is asked for whole, as a host's image view does.
    const auto address = [&](const char* path) { return server.url(std::string(path) + "?token=secret"); };
    const auto show = [&](const char* path) {
        std::shared_ptr<const Image> shown;
        Cache::fetch(address(path), [&](std::shared_ptr<const Image> image) { shown = std::move(image); });
        EXPECT_TRUE(waitUntil([&] { return shown != nullptr; })) << path;
        // Nothing stays decoded in memory: what is shown next comes from the bytes kept, or the server.
        Cache::shared().removeAllObjects();
    };
    // What an earlier run kept: p1's bytes, and a copy cut short.
    const auto folder = *FileManager::defaultManager().documentsRoot() / "Caches" / "Pictures";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / sha256Hex(address("/p1")), std::ios::binary) << png;
    std::ofstream(folder / "left.part") << "cut short";
    Cache::setPictureFilesCapacityBytes(2 * png.size()); // room for two
    struct Step {
        const char* shown;
        std::size_t requests; // in all, after it
    };
    const Step steps[] = {
        {"/p1", 0}, // from the bytes the earlier run kept
        {"/p2", 1},
        {"/p1", 1}, // now used after p2
        {"/p3", 2}, // p2, the least recently used, goes to make room
        {"/p1", 2}, {"/p3", 2},
        {"/p2", 3}, // fetched again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shown);
        show(step.shown);
        EXPECT_EQ(server.requestCount(), step.requests);
    }
    // Two files in the widget's caches folder, named by a digest: nothing of the address.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "the copy cut short stays";
    for (const auto& name : names) {
        EXPECT_EQ(name.size(), 64u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    }
    Cache::setPictureFilesCapacityBytes(defaultBound);
}

} // namespace
