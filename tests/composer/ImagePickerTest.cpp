/*
 * Drives `ImagePicker` through the pickers it presents and checks what reaches its delegate. The
 * stage runs workers manually, so each test decides when item providers complete, when background
 * jobs run and when the loop advances. The picker shows a `PhotoPickerViewController`, or an
 * `ImagePickerController` once the system version is set to 13.7. In the tests shown, a finished
 * pick dismisses the picker and then makes one `didSelectImages` call, whose images, entries and
 * upload items line up by selection order. UUIDs come from a counting generator, so temp chat ids
 * are distinct and repeat from run to run.
 */
#include "composer/ImagePicker.h"
#include "composer/MultiImageCVCell.h"
#include "composer/PhotoAttachment.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/UUID.h"
#include "platform/media/FolderPhotoLibrary.h"
#include "platform/media/Image.h"
#include "platform/media/ItemProvider.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoPickerViewController.h"

#include "platform/media/GeneratedImages.h"
#include "platform/ui/ScreenInWindow.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace zorvane {
namespace {

// Records every hand-over.
struct RecordingDelegate : ImagePickerDelegate {
    // Copies one call's three lists so later checks see them exactly as they were handed over.
    struct HandOver {
        std::vector<std::shared_ptr<const Image>> images;
        std::vector<FileDataClass> entries;
        std::vector<UploadFilesDataModel> items;
    };
    void didSelectImages(const std::vector<std::shared_ptr<const Image>>& images,
                         const std::vector<FileDataClass>& withFileData,
                         const std::vector<UploadFilesDataModel>& fileUploadArrayList) override {
        handOvers.push_back({images, withFileData, fileUploadArrayList});
    }
    std::vector<HandOver> handOvers;
};

class ImagePickerTest : public ::testing::Test {
  protected:
    // `manualWorkers` holds background jobs until the test runs them through `env.workers()`.
    testing::ScreenInWindow<ViewController> stage{{.manualWorkers = true}};
    testing::TestEnvironment& env = stage.env;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // The picker presents from the staged screen. The delegate is owned here and, per the test
    // further down, only weakly by the picker.
    std::shared_ptr<ImagePicker> picker = std::make_shared<ImagePicker>(stage.screen, delegate);

    // Setting a fresh counting generator in every test makes each test's ids start from the same
    // value.
    void SetUp() override { UUID::setGenerator(UUID::countingGenerator(1)); }

    // Presents the picker for `conversation` and returns what appeared.
    template <class Picker> std::shared_ptr<Picker> present(const std::string& conversation) {
        picker->presentImagePicker(conversation);
        // `advance(1)` lets the presentation land so `presentedViewController` is set. The cast
        // gives null if another picker kind appeared, which each caller's `ASSERT_TRUE` catches.
        env.advance(1);
        return std::dynamic_pointer_cast<Picker>(stage.screen->presentedViewController());
    }
    // Runs workers and the loop until nothing is left (bounded), past the picker's dismissal.
    void settle() {
        // Ten rounds of workers then loop let a chain of background work and main-loop work play
        // out, through to the hand-over. The fixed bound stops a stuck chain from hanging the
        // test.
        for (int round = 0; round < 10; ++round) {
            env.workers().runAll();
            env.advance(1);
        }
    }
};

std::shared_ptr<FakeItemProvider> provider(std::uint32_t width) {
    // Each photo is 8 pixels tall and `width` wide, so its width tells the photos apart.
    return std::make_shared<FakeItemProvider>(testing::gradientImage(width, 8));
}

TEST_F(ImagePickerTest, PhotosArriveInSelectionOrderWhateverOrderTheyLoadIn) {
    auto shown = present<PhotoPickerViewController>("CONV-1");
    ASSERT_TRUE(shown);
    // The picker allows up to five choices and only images.
    EXPECT_EQ(shown->configuration().selectionLimit, 5);
    EXPECT_EQ(shown->configuration().filter, PhotoPickerConfiguration::Filter::images);
    EXPECT_EQ(picker->conversationUUID(), "CONV-1");

    std::vector<std::shared_ptr<FakeItemProvider>> providers{provider(10), provider(20), provider(30)};
    shown->deliver({{providers[0], {}}, {providers[1], {}}, {providers[2], {}}});
    // Completing in the order 2, 0, 1 checks that results are placed by selection index, not by
    // arrival.
    for (std::size_t i : {2u, 0u, 1u}) {
        ASSERT_TRUE(providers[i]->complete());
        env.workers().runAll();
    }
    EXPECT_TRUE(delegate->handOvers.empty()); // not before the picker is gone
    settle();
    EXPECT_FALSE(stage.screen->presentedViewController());

    ASSERT_EQ(delegate->handOvers.size(), 1u);
    const auto& handOver = delegate->handOvers[0];
    ASSERT_EQ(handOver.images.size(), 3u);
    ASSERT_EQ(handOver.entries.size(), 3u);
    ASSERT_EQ(handOver.items.size(), 3u);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < 3; ++i) {
        // Width `10·(i+1)` ties each slot back to `providers[i]`: 10, 20 and 30.
        EXPECT_EQ(handOver.images[i]->pixelWidth(), 10u * (i + 1));
        const auto& entry = handOver.entries[i];
        const auto& item = handOver.items[i];
        EXPECT_EQ(entry.tempChatId, item.tempChatID);
        ids.insert(entry.tempChatId.value_or(""));
        EXPECT_EQ(item.contentType, "image/jpeg");
        EXPECT_EQ(entry.mimeType, "image/jpeg");
        EXPECT_EQ(item.fileName, entry.fileName);
        EXPECT_TRUE(entry.fileName->ends_with(".jpg")) << *entry.fileName;
        EXPECT_EQ(item.conversationUId, "CONV-1");
        EXPECT_EQ(item.caption, "");
        EXPECT_FALSE(entry.message);
        EXPECT_EQ(entry.url, item.file);
        EXPECT_EQ(entry.fileLocalUri, item.file);
        // The upload item's file is Base64 JPEG text, and decoding it recovers the same width.
        auto decoded = Image::decode(*Base64::decode(item.file.value_or("")));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), 10u * (i + 1));
    }
    // Three distinct ids mean no two photos share a temp chat id.
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(ImagePickerTest, APhotoThatDoesNotLoadIsLeftOutAndLogged) {
    auto shown = present<PhotoPickerViewController>("C");
    ASSERT_TRUE(shown);
    auto broken = std::make_shared<FakeItemProvider>(nullptr, Error{ErrorKind::io, "gone"});
    auto good = provider(12);
    // The third result has no provider at all. Together with the failing provider it is left out,
    // so only the good photo is handed over.
    shown->deliver({{good, {}}, {broken, {}}, {nullptr, {}}});
    good->complete();
    broken->complete();
    settle();
    ASSERT_EQ(delegate->handOvers.size(), 1u);
    ASSERT_EQ(delegate->handOvers[0].items.size(), 1u);
    EXPECT_EQ(delegate->handOvers[0].images[0]->pixelWidth(), 12u);
    EXPECT_TRUE(env.logContains("Error loading image: gone"));
}

TEST_F(ImagePickerTest, ClosingWithoutAChoiceHandsOverEmptyListsOnce) {
    auto shown = present<PhotoPickerViewController>("C");
    ASSERT_TRUE(shown);
    // A cancel still produces exactly one hand-over, with empty lists.
    shown->cancel();
    settle();
    ASSERT_EQ(delegate->handOvers.size(), 1u);
    EXPECT_TRUE(delegate->handOvers[0].entries.empty());
    EXPECT_TRUE(delegate->handOvers[0].items.empty());
}

TEST_F(ImagePickerTest, AGoneDelegateHearsNothingButThePickerStillCloses) {
    auto shown = present<PhotoPickerViewController>("C");
    ASSERT_TRUE(shown);
    auto only = provider(8);
    shown->deliver({{only, {}}});
    delegate.reset(); // the picker holds it weakly: it is gone now
    only->complete();
    settle();
    EXPECT_FALSE(stage.screen->presentedViewController());
    // A use count of 1 means only this test's variable still owns the provider.
    EXPECT_EQ(only.use_count(), 1); // the pick let go of everything it held
}

TEST_F(ImagePickerTest, ANewConversationBetweenPicksGoesIntoTheSecondPicksItems) {
    // Presenting twice on the same `ImagePicker` checks that the conversation id is taken afresh
    // at each presentation.
    for (const std::string conversation : {"FIRST", "SECOND"}) {
        auto shown = present<PhotoPickerViewController>(conversation);
        ASSERT_TRUE(shown);
        auto one = provider(8);
        shown->deliver({{one, {}}});
        one->complete();
        settle();
    }
    ASSERT_EQ(delegate->handOvers.size(), 2u);
    EXPECT_EQ(delegate->handOvers[1].items.at(0).conversationUId, "SECOND");
}

TEST_F(ImagePickerTest, EarlierSystemsPickOnePhotoWithItsOwnNameAndTheContentsType) {
    // An older system version makes `presentImagePicker` choose `ImagePickerController`.
    Device::current().setSystemVersion("13.7");
    auto shown = present<ImagePickerController>("C");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sourceType(), ImagePickerController::SourceType::photoLibrary);
    EXPECT_EQ(shown->mediaTypes(), std::vector<std::string>{"public.image"});
    EXPECT_FALSE(shown->allowsEditing());

    // No library asset behind the photo: a generated name, with the extension of its JPEG content.
    shown->finish(ImagePickerInfo{URL::fileURL("/tmp/shot.PNG"), std::nullopt, "public.image",
                                  testing::gradientImage(16, 16)});
    EXPECT_TRUE(delegate->handOvers.empty()); // encoded on a worker first
    settle();
    ASSERT_EQ(delegate->handOvers.size(), 1u);
    const auto& item = delegate->handOvers[0].items.at(0);
    EXPECT_EQ(item.contentType, "image/jpeg");
    EXPECT_TRUE(item.fileName->ends_with(".jpg"));
    EXPECT_EQ(delegate->handOvers[0].entries.at(0).fileName, item.fileName);
    EXPECT_TRUE(Image::decode(*Base64::decode(*item.file)));

    // Cancelling this kind of picker adds no hand-over, unlike the photo picker's cancel, yet the
    // picker is still dismissed.
    auto again = present<ImagePickerController>("C");
    ASSERT_TRUE(again);
    again->cancel();
    settle();
    EXPECT_EQ(delegate->handOvers.size(), 1u);
    EXPECT_FALSE(stage.screen->presentedViewController());
}

// Each photo is decoded whole in its turn, its JPEG text made from the whole picture, and handed over at the
// size a preview page shows it (a photo smaller than that as it is).
TEST_F(ImagePickerTest, TheDefaultLibraryHandsOverRealFilesUnderTheirOwnNamesInSelectionOrder) {
    testing::ScratchDirectory folder;
    struct Photo {
        const char* name;
        std::uint32_t width, height;
    };
    const Photo photos[] = {
        {"beach.png", 10, 8}, {"cat.jpg", 20, 8}, {"dog.PNG", 30, 8}, {"sky.png", 1800, 1350}};
    // `pageWidth` is the pixel width a preview page shows. `sky.png` at 1800 is wider, so its
    // image is scaled down while its JPEG keeps the full width.
    const auto pageWidth = MultiImageCVCell::shownPixels().width;
    ASSERT_LT(pageWidth, 1800u);
    for (const auto& [name, width, height] : photos) {
        auto png = testing::gradientImage(width, height)->pngData();
        std::ofstream(folder.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    auto library = std::make_shared<FolderPhotoLibrary>(folder.path());
    env.usePhotoLibrary(library);
    // Running the loop after the authorization request lets its answer arrive before the picker is
    // presented.
    library->requestAuthorization([](PhotoLibrary::AuthorizationStatus) {});
    env.runUntilIdle();

    auto shown = present<PhotoPickerViewController>("C");
    ASSERT_TRUE(shown);
    const auto offered = shown->items();
    ASSERT_EQ(offered.size(), 4u);
    std::vector<std::string> picked;
    std::vector<const Photo*> order;
    // Picks by offered index in the order 2, 0, 3, 1. The offered order is the library's own, so
    // each pick is mapped back to its `Photo` through `originalFilename`.
    for (std::size_t index : {2u, 0u, 3u, 1u}) {
        ASSERT_TRUE(shown->select(index));
        picked.push_back(photoAttachmentName(offered[index].originalFilename));
        for (const auto& photo : photos)
            if (offered[index].originalFilename == photo.name) order.push_back(&photo);
    }
    ASSERT_EQ(order.size(), 4u);
    shown->finish();
    settle();
    ASSERT_EQ(delegate->handOvers.size(), 1u);
    const auto& handOver = delegate->handOvers[0];
    std::vector<std::string> names;
    for (const auto& entry : handOver.entries)
        names.push_back(entry.fileName.value_or(""));
    EXPECT_EQ(names, picked);
    ASSERT_EQ(handOver.images.size(), 4u);
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]->name);
        // Worked example: `cat.jpg` stays at width 20, while `sky.png` is capped at `pageWidth`.
        EXPECT_EQ(handOver.images[i]->pixelWidth(), std::min(order[i]->width, pageWidth));
        const auto jpeg = Image::decode(*Base64::decode(handOver.items[i].file.value_or("")));
        ASSERT_TRUE(jpeg);
        // The JPEG text is made from the whole picture, so it decodes at the original width.
        EXPECT_EQ(jpeg->pixelWidth(), order[i]->width);
    }
}

TEST(PhotoAttachmentTest, APhotoKeepsItsOwnNameWithTheExtensionOfItsJpegContent) {
    // PNG, HEIC and GIF names take ".jpg", while ".jpeg" and ".JPG" stay as written. A name
    // without an extension, or one that is only a leading-dot name, gets ".jpg" appended. Path
    // parts and unsafe characters are handled as in `safeAttachmentName`.
    const std::pair<std::string, std::string> cases[] = {
        {"IMG_0001.PNG", "IMG_0001.jpg"}, {"holiday.jpeg", "holiday.jpeg"}, {"x.JPG", "x.JPG"},
        {"scan.heic", "scan.jpg"},        {"noextension", "noextension.jpg"}, {"../../etc/p.gif", "p.jpg"},
        {".hidden", ".hidden.jpg"},       {"", "file.jpg"},                  {"a:b?.png", "a_b_.jpg"},
    };
    for (const auto& [own, expected] : cases) EXPECT_EQ(photoAttachmentName(own), expected) << own;
}

TEST(PhotoAttachmentTest, EncodingGivesJpegContentTypedFromItsBytes) {
    auto file = encodePickedPhoto(*testing::gradientImage(8, 8), 0.5, "a.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "a.jpg");
    EXPECT_EQ(file->mimeType, "image/jpeg");
    // A photo's `fileSizes` is empty, whereas documents carry a byte count.
    EXPECT_EQ(file->fileSizes, "");
    // A default `Image` gives no result.
    EXPECT_FALSE(encodePickedPhoto(Image(), 0.5, "a.png"));
}

} // namespace
} // namespace zorvane
