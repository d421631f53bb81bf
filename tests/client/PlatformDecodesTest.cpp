// The platform's own decodes (a picked photo's file, an image document in the viewer) take their turns in the
// library's one decode budget, and each holds its turn until its decode is done: however many are asked for at
// once, those decoding together never need more than the budget. Counted by the decodes actually under way
// (their jobs on the manual workers), not by the turns the budget says it lent.

#include "client/DecodeBudget.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/URL.h"
#include "platform/media/Image.h"
#include "platform/media/ItemProvider.h"
#include "platform/media/JpegCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PreviewController.h"

#include "platform/media/GeneratedImages.h"
#include "platform/ui/ScreenInWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {
namespace {

using Stage = testing::ScreenInWindow<ViewController>;

// Offers one file to a viewer.
struct OneFile : PreviewControllerDataSource {
    explicit OneFile(URL item) : item(std::move(item)) {}
    int numberOfPreviewItems(PreviewController&) override { return 1; }
    std::optional<URL> previewItem(PreviewController&, int) override { return item; }
    URL item;
};

struct Path {
    const char* what;
    // Starts decoding the photo at `file`; the answer tells whether what it decoded has come.
    std::function<std::function<bool()>(Stage&, const std::filesystem::path& file)> start;
};

// The budget is the library's one: whatever a case set it to goes back, even when the case stops early.
class PlatformDecodesTest : public ::testing::Test {
  protected:
    void TearDown() override { DecodeBudget::shared().setBudgetBytes(DecodeBudget::defaultBudgetBytes); }
};

TEST_F(PlatformDecodesTest, APickedPhotoOrAViewedImageHoldsItsTurnUntilItsDecodeIsDone) {
    const Path paths[] = {
        {"photos loaded from the picker's files",
         [](Stage&, const std::filesystem::path& file) -> std::function<bool()> {
             auto loaded = std::make_shared<bool>(false);
             auto provider = std::make_shared<FileItemProvider>(file);
             provider->loadImage([loaded, provider](std::shared_ptr<const Image> image, std::optional<Error>) {
                 *loaded = image != nullptr;
             });
             return [loaded] { return *loaded; };
         }},
        {"image documents, each in a viewer over the one before",
         [](Stage& stage, const std::filesystem::path& file) -> std::function<bool()> {
             std::shared_ptr<ViewController> top = stage.screen;
             while (auto presented = top->presentedViewController())
                 top = presented;
             auto source = std::make_shared<OneFile>(URL::fileURL(file.string()));
             auto viewer = std::make_shared<PreviewController>();
             viewer->setDataSource(source);
             EXPECT_TRUE(top->present(viewer, false));
             stage.env.runUntilIdle();
             return [viewer, source] { return viewer->imageView() && viewer->imageView()->image(); };
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        Stage stage(testing::TestEnvironment::Options{.manualWorkers = true});
        auto& budget = DecodeBudget::shared();
        // Three photos, each needing more than half the budget: one decodes at a time.
        std::vector<std::filesystem::path> files;
        std::uint64_t least = 0, most = 0;
        for (std::uint32_t photo = 0; photo < 3; ++photo) {
            const auto jpeg = JpegCodec::encode(*testing::noiseImage(96 + photo, 64, true, photo + 1), 0.8);
            ASSERT_TRUE(jpeg);
            files.push_back(stage.env.documents() / ("photo" + std::to_string(photo) + ".jpg"));
            ASSERT_TRUE(FileManager::defaultManager().write(*jpeg, files.back(), false));
            const auto needed = Image::decodeBytesNeeded(*jpeg);
            ASSERT_TRUE(needed);
            least = least ? std::min(least, *needed) : *needed;
            most = std::max(most, *needed);
        }
        budget.setBudgetBytes(std::max(most, 2 * least - 1));

        std::vector<std::function<bool()>> decoded;
        for (const auto& file : files)
            decoded.push_back(path.start(stage, file));
        // Their files are read on workers; then they wait for their turns.
        stage.env.workers().runAll();
        const auto allDecoded = [&] { return std::ranges::all_of(decoded, [](const auto& done) { return done(); }); };
        std::size_t mostAtOnce = 0;
        for (int step = 0; step < 40 && !allDecoded(); ++step) {
            stage.env.runUntilIdle();
            // Every job left on the workers now is a decode under way.
            const std::size_t underWay = stage.env.workers().pendingCount();
            mostAtOnce = std::max(mostAtOnce, underWay);
            EXPECT_GE(budget.bytesInUse(), underWay * least) << underWay << " decoding, not all in their turns";
            stage.env.workers().runNext();
        }
        stage.env.runUntilIdle();
        EXPECT_TRUE(allDecoded());
        EXPECT_EQ(mostAtOnce, 1u) << "decodes at once where the budget holds one";
        EXPECT_EQ(budget.bytesInUse(), 0u);
    }
}

} // namespace
} // namespace zorvane
