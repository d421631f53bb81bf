/*
 * Tests the image, photo and document pickers against two kinds of backend: a fake that hands out
 * canned answers when a picker appears, and folder-backed ones that list files from the test's
 * directories. PickingScreen is the root of a key window, presents each picker and records every
 * delegate callback. Stage::show presents a picker and runs the loop until idle, so an answer
 * triggered by appearance has arrived before the test asserts. The tests also check that a picker
 * gives at most one outcome, that a picker freed before its answer reports nothing, and that
 * import mode hands over copies removed with the picker.
 */
#include "platform/foundation/FileManager.h"
#include "platform/media/FolderPhotoLibrary.h"
#include "platform/media/Image.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/FakePickerBackend.h"
#include "platform/ui/FolderPickerBackend.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoPickerViewController.h"

#include "platform/media/GeneratedImages.h"
#include "ScreenInWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace zorvane {
namespace {

namespace fs = std::filesystem;
using Source = ImagePickerController::SourceType;

// A screen in a key window that presents pickers and hears every picker's outcome.
class PickingScreen : public ViewController,
                      public ImagePickerControllerDelegate,
                      public PhotoPickerViewControllerDelegate,
                      public DocumentPickerDelegate {
  public:
    void imagePickerController(ImagePickerController&, const ImagePickerInfo& info) override { infos.push_back(info); }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
    void picker(PhotoPickerViewController&, std::vector<PhotoPickerResult> r) override { results.push_back(std::move(r)); }
    // The contents are read inside the callback, since the last test shows the import copies are
    // deleted once the picker is released.
    void documentPicker(DocumentPickerViewController& picker, const std::vector<URL>& urls) override {
        documents.push_back(urls);
        // What a screen reads of the copies while it is told about them.
        for (const URL& url : urls) contents.push_back(FileManager::defaultManager().contents(url.path()));
        (void)picker;
    }
    void documentPickerWasCancelled(DocumentPickerViewController&) override { ++cancels; }

    std::vector<ImagePickerInfo> infos;
    std::vector<std::vector<PhotoPickerResult>> results;
    std::vector<std::vector<URL>> documents;
    // One entry per delivered URL, in the same order as the URLs across all document callbacks.
    std::vector<std::optional<Bytes>> contents;
    int cancels = 0;
};

struct Stage : testing::ScreenInWindow<PickingScreen> {
    using ScreenInWindow::ScreenInWindow;
    // Presents without animation; running until idle lets the picker appear and the backend answer
    // it before the caller asserts.
    void show(const std::shared_ptr<ViewController>& picker) {
        ASSERT_TRUE(screen->present(picker, false));
        env.runUntilIdle();
    }
    // Loads every result's image and waits (bounded) until all have answered.
    std::vector<std::shared_ptr<const Image>> loadAll(const std::vector<PhotoPickerResult>& results) {
        // The mutex guards the slots and the counter because the providers may call back from
        // worker threads.
        std::mutex mutex;
        // One slot per result, filled by index, keeps the images in the results' order whatever
        // order the loads finish in.
        std::vector<std::shared_ptr<const Image>> images(results.size());
        std::size_t answered = 0;
        for (std::size_t i = 0; i < results.size(); ++i)
            results[i].itemProvider->loadImage([&, i](std::shared_ptr<const Image> image, std::optional<Error>) {
                std::lock_guard lock(mutex);
                images[i] = std::move(image);
                ++answered;
            });
        // An EXPECT rather than an ASSERT, so on timeout the caller still gets the vector, with
        // empty slots for loads that never answered.
        EXPECT_TRUE(env.loop().runUntil([&] { std::lock_guard lock(mutex); return answered == results.size(); }, 10));
        return images;
    }
};

TEST(PickersTest, FakeBackendAnswersEachPickerOnceAfterItAppears) {
    // With manual workers, background work runs only when the test calls workers().runAll(), which
    // lets it fix the completion order.
    Stage stage({.manualWorkers = true});
    auto fake = std::make_shared<FakePickerBackend>();
    PickerBackend::install(fake);
    // The fake starts with the camera unavailable until setAvailable turns it on.
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(Source::camera));
    fake->setAvailable(Source::camera, true);
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::camera));

    // The image picker: a pick's information, then a cancel.
    ImagePickerInfo info{URL::fileURL("/tmp/x.PNG"), *URL::make("photos://7"), std::string("public.image"),
                         testing::noiseImage(2, 2, true)};
    // The answer is queued before the picker exists and delivered when the picker appears.
    fake->answerImagePicker(info);
    auto picker = std::make_shared<ImagePickerController>();
    picker->setDelegate(stage.screen);
    picker->setSourceType(Source::camera);
    stage.show(picker);
    ASSERT_EQ(stage.screen->infos.size(), 1u);
    EXPECT_EQ(stage.screen->infos[0].imageURL, info.imageURL);
    EXPECT_EQ(stage.screen->infos[0].originalImage, info.originalImage);
    // The first outcome already went out, so finish reports false and the cancel after it is
    // ignored, leaving cancels at 0.
    EXPECT_FALSE(picker->finish(info)); // one outcome per picker
    picker->cancel();
    EXPECT_EQ(stage.screen->cancels, 0);
    // Dismissing and running until idle frees the screen, since show asserts that the next present
    // succeeds.
    stage.screen->dismiss(false);
    stage.env.runUntilIdle();

    // An empty answer makes the next image picker report a cancel.
    fake->answerImagePicker(std::nullopt);
    auto cancelled = std::make_shared<ImagePickerController>();
    cancelled->setDelegate(stage.screen);
    stage.show(cancelled);
    EXPECT_EQ(stage.screen->cancels, 1);
    stage.screen->dismiss(false);
    stage.env.runUntilIdle();

    // The photo picker: providers that the test completes out of order.
    auto a = std::make_shared<FakeItemProvider>(testing::noiseImage(1, 1, true));
    auto b = std::make_shared<FakeItemProvider>(testing::noiseImage(2, 2, true));
    fake->answerPhotoPicker({{a, "a"}, {b, "b"}});
    auto photos = std::make_shared<PhotoPickerViewController>(PhotoPickerConfiguration{.selectionLimit = 5});
    photos->setDelegate(stage.screen);
    stage.show(photos);
    ASSERT_EQ(stage.screen->results.size(), 1u);
    ASSERT_EQ(stage.screen->results[0].size(), 2u);
    std::vector<std::string> order;
    for (auto& result : stage.screen->results[0])
        result.itemProvider->loadImage([&, id = *result.assetIdentifier](auto, auto) { order.push_back(id); });
    b->complete();
    a->complete();
    stage.env.workers().runAll();
    // b was completed first, so its callback ran first even though a comes first in the results.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    stage.screen->dismiss(false);
    stage.env.runUntilIdle();

    // The document picker: the test's own temporary files, then a cancel.
    const URL file = URL::fileURL((stage.env.documents() / "report.pdf").string());
    fake->answerDocumentPicker(std::vector<URL>{file});
    auto documents = std::make_shared<DocumentPickerViewController>(std::vector<std::string>{"com.adobe.pdf"},
                                                                    DocumentPickerViewController::Mode::import);
    documents->setDelegate(stage.screen);
    stage.show(documents);
    ASSERT_EQ(stage.screen->documents.size(), 1u);
    EXPECT_EQ(stage.screen->documents[0], std::vector<URL>{file});
    // Two image pickers, one photo picker and one document picker appeared, so the fake counts
    // four.
    EXPECT_EQ(fake->appearances(), 4);
}

TEST(PickersTest, APickerGoneBeforeTheAnswerHearsNothing) {
    Stage stage;
    auto fake = std::make_shared<FakePickerBackend>();
    fake->answerImagePicker(std::nullopt);
    PickerBackend::install(fake);
    {
        auto picker = std::make_shared<ImagePickerController>();
        picker->setDelegate(stage.screen);
        ASSERT_TRUE(stage.screen->present(picker, false));
        stage.screen->dismiss(false);
    }
    stage.env.runUntilIdle();
    EXPECT_EQ(stage.screen->cancels, 0);
}

TEST(PickersTest, DefaultPickersOfferTheHostsFoldersAndNoCamera) {
    Stage stage;
    const fs::path photos = stage.env.documents() / "Photos";
    const fs::path files = stage.env.documents() / "Files";
    fs::create_directories(photos);
    fs::create_directories(files);
    auto& fm = FileManager::defaultManager();
    for (const char* name : {"one.png", "two.png", "three.png"})
        fm.write(*testing::noiseImage(4, 3, true)->pngData(), photos / name, false);
    fm.write({'a'}, files / "a.txt", false);
    fm.write({'b', 'b'}, files / "b.pdf", false);
    // A subfolder is created so the document picker can show that it lists regular files only.
    fs::create_directory(files / "folder");

    auto library = std::make_shared<FolderPhotoLibrary>(photos);
    stage.env.usePhotoLibrary(library);
    PickerBackend::install(std::make_shared<FolderPickerBackend>(files));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(Source::camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::photoLibrary));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::savedPhotosAlbum));

    // Nothing is offered before the person allows access.
    auto single = std::make_shared<ImagePickerController>();
    single->setDelegate(stage.screen);
    // The picker's items stay empty until the photo library is authorized.
    EXPECT_TRUE(single->items().empty());
    library->requestAuthorization({});
    stage.env.runUntilIdle();
    ASSERT_EQ(single->items().size(), 3u);
    EXPECT_EQ(single->mediaTypes(), std::vector<std::string>{"public.image"});

    stage.show(single);
    EXPECT_TRUE(stage.screen->infos.empty()); // waits for the person
    // Three items means only indices 0 to 2 exist.
    EXPECT_FALSE(single->pick(3));
    // Sorted by name the items are one.png, three.png, two.png, so index 2 is two.png.
    EXPECT_TRUE(single->pick(2)); // "two.png", by name
    // The pick's information arrives asynchronously, so the test waits for it with a bound.
    ASSERT_TRUE(stage.env.loop().runUntil([&] { return !stage.screen->infos.empty(); }, 10));
    const ImagePickerInfo& info = stage.screen->infos[0];
    EXPECT_EQ(info.imageURL->lastPathComponent(), "two.png");
    EXPECT_EQ(info.mediaType, "public.image");
    ASSERT_TRUE(info.originalImage);
    EXPECT_EQ(info.originalImage->pixelWidth(), 4u);
    // The reference URL maps back to the library asset's file name.
    EXPECT_EQ(library->originalFilename(*info.referenceURL), "two.png");
    stage.screen->dismiss(false);
    stage.env.runUntilIdle();

    // Several photos, in the order chosen, up to the limit; the providers decode on workers.
    auto multi = std::make_shared<PhotoPickerViewController>(PhotoPickerConfiguration{.selectionLimit = 2});
    multi->setDelegate(stage.screen);
    stage.show(multi);
    // Selecting index 2 then 0 takes two.png and then one.png; with a limit of 2, index 1 is
    // refused.
    EXPECT_TRUE(multi->select(2));
    EXPECT_TRUE(multi->select(0));
    EXPECT_FALSE(multi->select(1)); // past the limit
    multi->finish();
    ASSERT_EQ(stage.screen->results.size(), 1u);
    const auto& results = stage.screen->results[0];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].itemProvider->suggestedName(), "two.png");
    EXPECT_EQ(results[1].itemProvider->suggestedName(), "one.png");
    // Every photo was written as 4 by 3 pixels, so each decoded image must be 3 pixels high.
    for (const auto& image : stage.loadAll(results)) EXPECT_TRUE(image && image->pixelHeight() == 3u);
    stage.screen->dismiss(false);
    stage.env.runUntilIdle();

    // Documents: regular files only; import mode hands over copies that live as long as the picker.
    auto documents = std::make_shared<DocumentPickerViewController>(std::vector<std::string>{"public.item"},
                                                                    DocumentPickerViewController::Mode::import);
    documents->setAllowsMultipleSelection(true);
    documents->setDelegate(stage.screen);
    stage.show(documents);
    // a.txt and b.pdf are listed; the folder is left out.
    ASSERT_EQ(documents->items().size(), 2u);
    EXPECT_TRUE(documents->select(1));
    // Selecting b.pdf first puts it first in the delivered URLs and in contents.
    EXPECT_TRUE(documents->select(0));
    documents->finish();
    ASSERT_EQ(stage.screen->documents.size(), 1u);
    const auto urls = stage.screen->documents[0];
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].lastPathComponent(), "b.pdf");
    // The delivered URL points to a copy outside the source folder.
    EXPECT_NE(fs::path(urls[0].path()).parent_path(), files);
    EXPECT_EQ(stage.screen->contents[0], (Bytes{'b', 'b'}));
    EXPECT_EQ(stage.screen->contents[1], (Bytes{'a'}));
    EXPECT_TRUE(fs::exists(files / "b.pdf")); // the original stays
    stage.screen->dismiss(false);
    stage.env.runUntilIdle();
    documents.reset();
    // Releasing the last reference to the picker deletes the copy it handed over.
    EXPECT_FALSE(fs::exists(urls[0].path()));
}

} // namespace
} // namespace zorvane
