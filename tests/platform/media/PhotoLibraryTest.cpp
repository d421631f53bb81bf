/*
 * Tests the photo library through a folder-backed library, a fake library with settable answers,
 * and file and fake item providers that load images. The folder test builds a folder holding two
 * image-named files, a text file and a directory named like an image, and sets its permissions. It
 * then checks that the first authorization request turns the folder's access into a status that
 * later permission changes leave alone. The fake library test checks late answers on the manual
 * clock. The provider tests check that image loads finish off the main thread, and that fake
 * providers finish in the order they are completed.
 */
#include "platform/foundation/FileManager.h"
#include "platform/media/FolderPhotoLibrary.h"
#include "platform/media/Image.h"
#include "platform/media/ItemProvider.h"
#include "platform/media/PhotoLibrary.h"

#include "GeneratedImages.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

namespace zorvane {
namespace {

using Status = PhotoLibrary::AuthorizationStatus;
namespace fs = std::filesystem;

// Asks for access and runs the loop until the answer arrives (bounded).
std::optional<Status> ask(testing::TestEnvironment& env, PhotoLibrary& library, double advance = 0) {
    // Stays empty if the callback has not run by the time the loop is idle and any advance has
    // passed, so callers can tell "no answer yet" apart from every status.
    std::optional<Status> answer;
    library.requestAuthorization([&](Status status) {
        // Each answer must arrive on the main loop thread; a callback on a worker fails the test
        // here.
        EXPECT_TRUE(env.loop().isMainThread());
        answer = status;
    });
    env.runUntilIdle();
    // A positive advance moves the manual clock after the idle run, for libraries that answer
    // after a delay; with the default of 0 the clock stays put.
    if (advance > 0) env.advance(advance);
    return answer;
}

TEST(PhotoLibraryTest, FolderLibraryAnswersFromTheFolderOnceAndOffersItsImages) {
    struct Case {
        const char* name;
        std::optional<fs::perms> mode; // none: no folder
        Status status;
        bool listsPhotos;
    };
    // Four folder states give four statuses: no folder gives restricted, a write-only folder
    // denied, read plus execute limited, and full owner access authorized; only the two readable
    // cases list photos.
    for (const Case& c : std::vector<Case>{{"missing", std::nullopt, Status::restricted, false},
                                           {"unreadable", fs::perms::owner_write, Status::denied, false},
                                           {"read only", fs::perms::owner_read | fs::perms::owner_exec, Status::limited, true},
                                           {"read and write", fs::perms::owner_all, Status::authorized, true}}) {
        SCOPED_TRACE(c.name);
        testing::TestEnvironment env;
        const fs::path folder = env.documents() / "Photos";
        if (c.mode) {
            fs::create_directory(folder);
            // One PNG body is written under both image names, so which files are listed depends on
            // their names alone.
            auto png = testing::noiseImage(3, 2, true)->pngData();
            FileManager::defaultManager().write(*png, folder / "b.png", false);
            FileManager::defaultManager().write(*png, folder / "a.JPG", false); // named, not sniffed
            // A non-image file, which must not appear among the assets.
            FileManager::defaultManager().write({1, 2, 3}, folder / "notes.txt", false);
            // A directory whose name ends in .png must not be listed, so only the two regular
            // image files count.
            fs::create_directory(folder / "album.png");
            // Permissions are set last, because a write-only or read-only folder would block the
            // writes above.
            fs::permissions(folder, *c.mode);
        }
        FolderPhotoLibrary library(folder);
        // A fresh library reports notDetermined whatever the folder's state; the status does not
        // reflect the folder until requestAuthorization runs.
        EXPECT_EQ(library.authorizationStatus(), Status::notDetermined);
        EXPECT_TRUE(library.assets().empty()); // nothing before the question
        EXPECT_EQ(ask(env, library), c.status);
        EXPECT_EQ(library.authorizationStatus(), c.status);

        auto assets = library.assets();
        if (c.listsPhotos) {
            // Two assets: notes.txt and the album.png directory are dropped, and a.JPG comes
            // before b.png.
            ASSERT_EQ(assets.size(), 2u);
            EXPECT_EQ(assets[0].originalFilename, "a.JPG");
            EXPECT_EQ(assets[1].originalFilename, "b.png");
            EXPECT_EQ(assets[1].fileURL.path(), (folder / "b.png").string());
            // An asset's reference URL maps back to its file name.
            EXPECT_EQ(library.originalFilename(assets[1].referenceURL), "b.png");
        } else {
            EXPECT_TRUE(assets.empty());
        }
        // A plain file URL is not a reference the library resolves, so even a file inside the
        // folder gives no name; this holds in all four cases.
        EXPECT_FALSE(library.originalFilename(URL::fileURL((folder / "notes.txt").string())));

        // Saving needs write access; the saved photo joins the library.
        std::optional<std::optional<Error>> saved;
        library.saveToAlbum(testing::noiseImage(2, 2, false), [&](std::optional<Error> error) { saved = error; });
        env.runUntilIdle();
        ASSERT_TRUE(saved);
        // Saving succeeds only in the authorized case; limited, denied and restricted each report
        // an error.
        EXPECT_EQ(!saved->has_value(), c.status == Status::authorized);
        // The count goes from 2 to 3 because the saved image is listed with the earlier two.
        if (c.status == Status::authorized) EXPECT_EQ(library.assets().size(), 3u);
        // Full access is restored so the next step starts from a known mode.
        if (c.mode) fs::permissions(folder, fs::perms::owner_all);

        // The answer sticks, as a person answers once.
        if (c.mode) fs::permissions(folder, fs::perms::none);
        EXPECT_EQ(ask(env, library), c.status);
        // Restored before the loop moves on to the next case.
        if (c.mode) fs::permissions(folder, fs::perms::owner_all);
    }
}

TEST(PhotoLibraryTest, FakeLibraryHasFiveSettableStatesAndAnswersLate) {
    // All five states are covered; the fake gives its answer, limited, only when the state is
    // notDetermined, and otherwise keeps the state that was set.
    for (Status status : {Status::notDetermined, Status::restricted, Status::denied, Status::authorized, Status::limited}) {
        testing::TestEnvironment env;
        FakePhotoLibrary library;
        library.setAssets({PhotoAsset{*URL::make("photos://1"), URL::fileURL("/p/1.png"), "IMG_1.PNG"}});
        library.setAuthorizationStatus(status);
        library.setAnswerOnRequest(Status::limited);
        // With a 2-second answer delay, runUntilIdle alone must not deliver; the callback runs
        // only once the manual clock moves by 2.
        library.setAnswerDelay(2);
        std::optional<Status> answer;
        library.requestAuthorization([&](Status s) { answer = s; });
        env.runUntilIdle();
        EXPECT_FALSE(answer); // the person has not answered yet
        env.advance(2);
        // Example: notDetermined becomes limited after the request, while denied stays denied.
        const Status expected = status == Status::notDetermined ? Status::limited : status;
        EXPECT_EQ(answer, expected);
        // The single asset and its name are visible only when PhotoLibrary::allowsReading accepts
        // the expected status.
        EXPECT_EQ(library.assets().size(), PhotoLibrary::allowsReading(expected) ? 1u : 0u);
        EXPECT_EQ(library.originalFilename(*URL::make("photos://1")),
                  PhotoLibrary::allowsReading(expected) ? std::optional<std::string>("IMG_1.PNG") : std::nullopt);
    }
}

TEST(PhotoLibraryTest, FileProvidersLoadOnWorkersAndReportBrokenFiles) {
    testing::TestEnvironment env;
    const auto good = env.documents() / "good.png";
    const auto broken = env.documents() / "broken.png";
    FileManager::defaultManager().write(*testing::noiseImage(5, 4, true)->pngData(), good, false);
    // A four-byte header with no image after it, so the file exists but cannot decode, unlike
    // missing.png, which is never written.
    FileManager::defaultManager().write({0x89, 'P', 'N', 'G'}, broken, false);

    struct Outcome {
        std::shared_ptr<const Image> image;
        std::optional<Error> error;
        // Each completion overwrites this with the thread it actually ran on.
        bool onMainThread = true;
    };
    // Completions run on worker threads, so the map is guarded by this mutex both when it is
    // written and when it is polled from the main thread.
    std::mutex mutex;
    std::map<std::string, Outcome> outcomes;
    for (const auto& path : {good, broken, env.documents() / "missing.png"}) {
        // The provider is destroyed at the end of each iteration, so the load must still finish
        // after its provider is gone.
        FileItemProvider provider(path);
        EXPECT_EQ(provider.suggestedName(), path.filename().string());
        // The name is captured by value because both path and provider end with the iteration.
        provider.loadImage([&, name = path.filename().string()](std::shared_ptr<const Image> image, std::optional<Error> error) {
            std::lock_guard lock(mutex);
            outcomes[name] = Outcome{std::move(image), std::move(error), env.loop().isMainThread()};
        });
    }
    // Runs the main loop for up to 10 seconds, until all three completions have arrived.
    ASSERT_TRUE(env.loop().runUntil([&] { std::lock_guard lock(mutex); return outcomes.size() == 3; }, 10));
    std::lock_guard lock(mutex);
    ASSERT_TRUE(outcomes["good.png"].image);
    EXPECT_EQ(outcomes["good.png"].image->pixelWidth(), 5u);
    EXPECT_FALSE(outcomes["broken.png"].image);
    EXPECT_TRUE(outcomes["broken.png"].error);
    EXPECT_TRUE(outcomes["missing.png"].error);
    // Every completion ran off the main thread, the failures included.
    for (auto& [name, outcome] : outcomes) EXPECT_FALSE(outcome.onMainThread) << name;
}

TEST(PhotoLibraryTest, FakeProvidersCompleteOnWorkersInTheChosenOrder) {
    // Manual workers keep posted work queued until runAll, so it can be seen that completions wait
    // for it.
    testing::TestEnvironment env({.manualWorkers = true});
    auto first = std::make_shared<FakeItemProvider>(testing::noiseImage(1, 1, true));
    auto second = std::make_shared<FakeItemProvider>(nullptr, Error{ErrorKind::io, "gone"});
    std::vector<std::string> order;
    // complete() returns false while no load has been asked for.
    EXPECT_FALSE(first->complete()); // nothing asked yet
    first->loadImage([&](std::shared_ptr<const Image> image, std::optional<Error>) { order.push_back(image ? "first" : "?"); });
    second->loadImage([&](std::shared_ptr<const Image>, std::optional<Error> error) { order.push_back(error ? error->message : "?"); });
    // Completing second before first fixes the delivery order, so the error message of second is
    // expected before the image of first.
    EXPECT_TRUE(second->complete());
    EXPECT_TRUE(first->complete());
    EXPECT_FALSE(first->complete()); // once
    EXPECT_TRUE(order.empty()); // only on a worker
    // Running the queued worker tasks delivers both completions in the order complete() was
    // called.
    env.workers().runAll();
    EXPECT_EQ(order, (std::vector<std::string>{"gone", "first"}));
}

} // namespace
} // namespace zorvane
