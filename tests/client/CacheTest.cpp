#include "client/Cache.h"
#include "client/ImageViewLoading.h"
#include "client/PictureFiles.h"
#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"
#include "platform/net/NetTestSupport.h"
#include "platform/runloop/ManualExecutor.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "support/GatedTransport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

using namespace zorvane;
using zorvane::testing::GatedTransport;
using zorvane::testing::LoopbackServer;

namespace {

std::string pngBytes(std::uint32_t side) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 200);
    auto png = Image::make(side, side, std::move(rgba))->pngData();
    return std::string(png->begin(), png->end());
}

// A picture whose PNG bytes do not shrink to nothing: cut anywhere, they no longer decode.
std::string patternedPngBytes(std::uint32_t side) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    auto png = Image::make(side, side, std::move(rgba))->pngData();
    return std::string(png->begin(), png->end());
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CacheTest : public zorvane::testing::NetTest {
  protected:
    void SetUp() override {
        env.useTransport(transport);
        server.script("/img", LoopbackServer::Scripted{.contentType = "image/png", .body = pngBytes(4)});
        server.script("/json", LoopbackServer::Scripted{.contentType = "image/png", .body = pngBytes(6)});
        server.script("/missing", LoopbackServer::Scripted{.status = 404, .contentType = "text/html", .body = "<html/>"});
    }

    std::filesystem::path picturesFolder() const {
        return *ownWidgetFolder(FileManager::defaultManager(), cachesFolderName) / "Pictures";
    }

    // The picture at `address`, asked for whole as a host's image view does, once it has come; none when it
    // failed. The cache then lets go of it: what is shown next comes from the bytes kept, or the server.
    std::shared_ptr<const Image> shownOnce(const std::string& address) {
        std::optional<std::shared_ptr<const Image>> shown;
        Cache::fetch(address, [&](std::shared_ptr<const Image> image) { shown = std::move(image); });
        EXPECT_TRUE(waitUntil([&] { return shown.has_value(); })) << address;
        Cache::shared().removeAllObjects();
        return shown.value_or(nullptr);
    }

    std::size_t logLinesStartingWith(std::string_view start) {
        const auto lines = env.log().lines();
        return static_cast<std::size_t>(
            std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(start); }));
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
    const auto folder = picturesFolder();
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

// Kept bytes that no longer decode (torn by a power loss, changed on disk) went bad: they go and the picture
// is fetched once more. Only bytes fresh from the server that do not decode make the picture fail.
TEST_F(CacheTest, KeptBytesThatWentBadAreFetchedOnceMoreAndOnlyFreshBytesThatDoNotDecodeFail) {
    const std::string png = patternedPngBytes(32);
    std::mt19937 random(7);
    std::string noise(png.size(), '\0');
    for (auto& byte : noise) byte = static_cast<char>(random() & 0xff);
    ASSERT_FALSE(Image::decode(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size() / 2)));
    struct Case {
        const char* what;
        std::string kept;   // by an earlier run
        std::string served; // by the server now
        bool shows;
    };
    const Case cases[] = {
        {"the kept file cut to half", png.substr(0, png.size() / 2), png, true},
        {"the kept file replaced by random bytes of its size", noise, png, true},
        {"random bytes kept, and the server's are no picture either", noise, noise, false},
    };
    const auto address = [&](std::size_t index) { return server.url("/kept/" + std::to_string(index)); };
    std::filesystem::create_directories(picturesFolder());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        server.script("/kept/" + std::to_string(index),
                      LoopbackServer::Scripted{.contentType = "image/png", .body = cases[index].served});
        std::ofstream(picturesFolder() / sha256Hex(address(index)), std::ios::binary) << cases[index].kept;
    }
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.what);
        const auto before = server.requestCount();
        // Shown, then shown again twice after the cache let go of it (scrolled away, the screen reopened).
        for (int shown = 0; shown < 3; ++shown) {
            SCOPED_TRACE(shown);
            const auto image = shownOnce(address(index));
            EXPECT_EQ(image != nullptr, c.shows);
            if (image) EXPECT_EQ(image->pixelWidth(), 32u);
        }
        EXPECT_EQ(server.requestCount() - before, 1u);
        EXPECT_EQ(Cache::hasFailed(address(index)), !c.shows);
        const auto file = picturesFolder() / sha256Hex(address(index));
        if (c.shows)
            EXPECT_EQ(fileText(file), png) << "the fresh bytes are kept";
        else
            EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_EQ(logLinesStartingWith("A picture could not be loaded"), 1u);
}

// Without a usable folder for them, pictures' bytes are held in memory within their bound: each address is
// fetched once however often its decoded picture is let go, and that the folder cannot be used is said once.
TEST_F(CacheTest, WithoutAUsableFolderPictureBytesAreHeldInMemoryFetchedOnceAndTheTroubleSaidOnce) {
    const std::string png = patternedPngBytes(16);
    const auto defaultBound = Cache::pictureFilesCapacityBytes();
    const auto root = *FileManager::defaultManager().documentsRoot();
    const std::filesystem::path blocked[] = {root / "Caches", picturesFolder()};
    for (std::size_t index = 0; index < std::size(blocked); ++index) {
        SCOPED_TRACE(blocked[index].string() + " is a file");
        // A customer of their own: what the last one held goes.
        CustomerSession::endCurrent();
        std::filesystem::remove_all(root / "Caches");
        std::filesystem::create_directories(blocked[index].parent_path());
        std::ofstream(blocked[index]) << "not a folder";
        const std::string prefix = "/held/" + std::to_string(index) + "/";
        server.script(prefix, LoopbackServer::Scripted{.contentType = "image/png", .body = png});
        const auto before = server.requestCount();
        const auto troubleBefore = logLinesStartingWith("could not");
        constexpr int addresses = 14;
        for (int round = 0; round < 3; ++round) {
            for (int picture = 0; picture < addresses; ++picture)
                EXPECT_TRUE(shownOnce(server.url(prefix + std::to_string(picture)))) << round << " " << picture;
        }
        EXPECT_EQ(server.requestCount() - before, std::size_t{addresses});
        EXPECT_EQ(logLinesStartingWith("could not") - troubleBefore, 1u);
        EXPECT_EQ(PictureFiles::shared().memoryBytes(), addresses * png.size());
        EXPECT_LE(PictureFiles::shared().memoryBytes(), PictureFiles::memoryCapacityBytes);
        // Within their bound, the least recently used going first.
        Cache::setPictureFilesCapacityBytes(2 * png.size());
        EXPECT_EQ(PictureFiles::shared().memoryBytes(), 2 * png.size());
        EXPECT_TRUE(shownOnce(server.url(prefix + std::to_string(addresses - 1))));
        EXPECT_EQ(server.requestCount() - before, std::size_t{addresses});
        EXPECT_TRUE(shownOnce(server.url(prefix + "0")));
        EXPECT_EQ(server.requestCount() - before, std::size_t{addresses} + 1);
        Cache::setPictureFilesCapacityBytes(defaultBound);
        EXPECT_FALSE(std::filesystem::is_directory(picturesFolder()));
    }
}

// A download that could neither be written on its way in (a full disk) nor go on in memory instead is no
// broken picture: nothing is remembered against it, and it is asked for again when it is next shown.
TEST_F(CacheTest, APictureThatCouldNotBeWrittenOnItsWayInIsAskedForAgainWhenNextShown) {
    auto gate = std::make_shared<GatedTransport>(transport);
    env.useTransport(gate);
    const auto show = [&](const std::string& address) {
        auto view = std::make_shared<ImageView>();
        setImage(*view, address, nullptr);
        EXPECT_TRUE(waitUntil([&] { return view->subviews().empty(); })) << address;
        return view->image();
    };
    const std::string notWritten = "A picture could not be loaded: Could not write the download file.";
    const auto address = server.url("/img");
    gate->setDiskFull(true);
    // Shown twice while the disk stays full: asked for each time, the trouble said once.
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(show(address), failedPicture());
        EXPECT_FALSE(Cache::hasFailed(address));
    }
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(env.logLinesEqualTo(notWritten), 1u);

    gate->setDiskFull(false);
    const auto shown = show(address);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 4u);
    EXPECT_EQ(server.requestCount(), 3u);
    // Full once more: said again, once.
    gate->setDiskFull(true);
    EXPECT_EQ(show(server.url("/json")), failedPicture());
    EXPECT_EQ(env.logLinesEqualTo(notWritten), 2u);
}

// A download's bytes are kept (flushed, moved or copied, or read) by a worker, not on the main loop; a
// customer who logs out meanwhile leaves nothing of it in the folder, and the next one fetches it anew.
TEST(CacheKeepingTest, ADownloadKeptAfterItsCustomerLoggedOutLeavesNothingAndIsFetchedAnew) {
    zorvane::testing::TestEnvironment env(zorvane::testing::TestEnvironment::Options{.manualWorkers = true});
    // The keeping runs when the test says, and goes back to the cache's threads however the test ends.
    auto keeping = std::make_shared<ManualExecutor>();
    Cache::installKeeping(keeping);
    const std::shared_ptr<void> restore(nullptr, [](void*) { Cache::installKeeping(nullptr); });
    LoopbackServer server;
    auto transport = std::make_shared<CurlTransport>();
    env.useTransport(transport);
    server.script("/late", LoopbackServer::Scripted{.contentType = "image/png", .body = pngBytes(4)});
    const auto address = server.url("/late");
    const auto folder = *ownWidgetFolder(FileManager::defaultManager(), cachesFolderName) / "Pictures";
    const auto folderNames = [&] {
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        return names;
    };
    constexpr double wait = 10.0;
    std::optional<std::shared_ptr<const Image>> answer;
    Cache::fetch(address, [&](std::shared_ptr<const Image> image) { answer = std::move(image); });
    // The download has come: keeping its bytes waits for a worker.
    ASSERT_TRUE(env.loop().runUntil([&] { return keeping->pendingCount() > 0; }, wait));
    EXPECT_TRUE(folderNames().empty());
    CustomerSession::endCurrent();
    keeping->runAll();
    env.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the customer's folder made again";

    std::shared_ptr<const Image> shown;
    Cache::fetch(address, [&](std::shared_ptr<const Image> image) { shown = std::move(image); });
    for (int step = 0; step < 20 && !shown; ++step) {
        keeping->runAll();
        env.workers().runAll();
        env.loop().runUntil(
            [&] { return shown || keeping->pendingCount() > 0 || env.workers().pendingCount() > 0; }, wait);
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(folderNames(), std::vector<std::string>{sha256Hex(address)});
    transport->shutdown();
    env.runUntilIdle();
}

// The cache's own keeping thread runs what it is given one job at a time, in the order given, so that
// pictures are kept in the order their downloads came. Each job waits a moment for the next to start
// beside it, which it never may.
TEST(CacheKeepingTest, TheCachesOwnKeepingRunsOneJobAtATimeInTheOrderGiven) {
    const auto own = Cache::installKeeping(nullptr);
    ASSERT_TRUE(own);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started;
    int finished = 0;
    bool overlapped = false;
    constexpr int jobs = 4;
    for (int job = 0; job < jobs; ++job) {
        own->execute([&, job] {
            std::unique_lock lock(mutex);
            started.push_back(job);
            changed.notify_all();
            if (changed.wait_for(lock, std::chrono::milliseconds(100),
                                 [&] { return started.size() > static_cast<std::size_t>(job) + 1; }))
                overlapped = true;
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished == jobs; }));
    EXPECT_FALSE(overlapped) << "a job started while another ran";
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
}

// Bytes held in memory without a usable folder have a bound of their own, below the folder's, and the least
// recently used of them go first: looking at held bytes makes them the most recently used.
TEST_F(CacheTest, BytesHeldInMemoryAreBoundedByTheirOwnBoundTheLeastRecentlyUsedGoingFirst) {
    auto& files = PictureFiles::shared();
    const auto defaultBound = files.capacityBytes();
    ASSERT_GT(defaultBound, PictureFiles::memoryCapacityBytes);
    const auto hold = [&](const std::string& address, std::shared_ptr<const Bytes> bytes) {
        return files.keep(files.plan(address), PictureFiles::Staged{.bytes = std::move(bytes)}).has_value();
    };
    // Eight of 9 MiB, one allocation shared: seven fit the 64 MiB, the eighth pushes the first out.
    constexpr std::size_t large = 9u << 20;
    const auto bytes = std::make_shared<const Bytes>(large, 0x5A);
    for (int picture = 0; picture < 8; ++picture) ASSERT_TRUE(hold("large/" + std::to_string(picture), bytes));
    EXPECT_EQ(files.memoryBytes(), 7 * large);
    EXPECT_FALSE(files.kept("large/0"));
    EXPECT_TRUE(files.kept("large/7"));
    files.forgetAll();

    const auto small = std::make_shared<const Bytes>(100, 0x5A);
    files.setCapacityBytes(2 * small->size()); // room for two
    struct Step {
        const char* what;
        const char* held;   // held now; none: `looked` is looked at
        const char* looked;
        std::vector<const char*> kept, gone; // after it
    };
    const Step steps[] = {
        {"a held", "a", nullptr, {"a"}, {}},
        {"b held", "b", nullptr, {"a", "b"}, {}},
        {"a looked at", nullptr, "a", {}, {}},
        {"c held: b, the least recently used, goes", "c", nullptr, {"a", "c"}, {"b"}},
        {"c looked at", nullptr, "c", {}, {}},
        {"d held: a goes", "d", nullptr, {"c", "d"}, {"a"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.held) ASSERT_TRUE(hold(step.held, small));
        if (step.looked) ASSERT_TRUE(files.kept(step.looked));
        for (const char* gone : step.gone) EXPECT_FALSE(files.kept(gone)) << gone;
        // Looked at in the order listed: the last one listed is now the most recently used.
        for (const char* kept : step.kept) EXPECT_TRUE(files.kept(kept)) << kept;
        if (!step.kept.empty()) EXPECT_EQ(files.memoryBytes(), step.kept.size() * small->size());
    }
    files.setCapacityBytes(defaultBound);
    files.forgetAll();
}

// A log-out cancels the customer's picture downloads under way: they end at once, nothing of them is
// kept, and those who still want them are answered with none.
TEST_F(CacheTest, ALogOutCancelsThePictureDownloadsUnderWay) {
    auto gate = std::make_shared<GatedTransport>(transport);
    env.useTransport(gate);
    server.script("/slow-picture/", LoopbackServer::Scripted{.behaviour = LoopbackServer::Scripted::Behaviour::hold});
    std::vector<std::optional<std::shared_ptr<const Image>>> answers(5);
    for (std::size_t picture = 0; picture < answers.size(); ++picture)
        Cache::fetch(server.url("/slow-picture/" + std::to_string(picture)),
                     [&answers, picture](std::shared_ptr<const Image> image) { answers[picture] = std::move(image); });
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == answers.size(); }));

    CustomerSession::endCurrent();
    ASSERT_TRUE(waitUntil([&] { return gate->repliesHandedOn() == answers.size(); }))
        << gate->repliesHandedOn() << " of the downloads ended";
    env.runUntilIdle();
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer);
    }
    EXPECT_EQ(Cache::picturesLoading(), 0u);
}

// What an earlier run kept goes the least recently used first, as the files' times tell.
TEST_F(CacheTest, AnEarlierRunsKeptPicturesGoTheLeastRecentlyUsedFirst) {
    const std::string png = pngBytes(4);
    const auto defaultBound = Cache::pictureFilesCapacityBytes();
    server.script("/run/", LoopbackServer::Scripted{.contentType = "image/png", .body = png});
    const auto address = [&](const char* name) { return server.url(std::string("/run/") + name); };
    // Listed in no order of their use: "b" was used longest ago, then "c", then "a".
    const std::pair<const char*, int> earlier[] = {{"a", 1}, {"b", 3}, {"c", 2}}; // hours since its use
    std::filesystem::create_directories(picturesFolder());
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& [name, hours] : earlier) {
        const auto file = picturesFolder() / sha256Hex(address(name));
        std::ofstream(file, std::ios::binary) << png;
        std::filesystem::last_write_time(file, now - std::chrono::hours(hours));
    }
    Cache::setPictureFilesCapacityBytes(3 * png.size());
    EXPECT_TRUE(shownOnce(address("new")));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(picturesFolder() / sha256Hex(address("b"))));
    for (const char* kept : {"a", "c", "new"}) {
        EXPECT_TRUE(shownOnce(address(kept))) << kept;
        EXPECT_EQ(server.requestCount(), 1u) << kept;
    }
    EXPECT_TRUE(shownOnce(address("b")));
    EXPECT_EQ(server.requestCount(), 2u);
    Cache::setPictureFilesCapacityBytes(defaultBound);
}

} // namespace
