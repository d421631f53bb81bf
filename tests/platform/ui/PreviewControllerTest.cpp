/*
 * Tests the preview controller, which asks its data source for a URL by index, reads the file in
 * the background and shows a PDF view, an image view, or only a title and size depending on the
 * file's contents. Stage writes files into the environment's documents folder and presents a
 * preview, waiting with a bound until the kind is no longer loading. The tests check the PDF page
 * layout and rendering resolution, that the kind follows the bytes rather than the extension, that
 * previewing leaves the file unchanged, that a new index swaps the single content view, and the
 * binary size text.
 */
#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"
#include "platform/media/PDFDocument.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PDFView.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Screen.h"

#include "platform/media/GeneratedImages.h"
#include "platform/media/GeneratedPDF.h"
#include "ScreenInWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zorvane {
namespace {

using Kind = PreviewController::ItemKind;

// A screen that offers its files to the preview, as the chat screen does.
class Offering : public ViewController, public PreviewControllerDataSource {
  public:
    int numberOfPreviewItems(PreviewController&) override { return static_cast<int>(items.size()); }
    // items.at throws for an index outside the list; the controller is seen to clamp the index so
    // that at is never asked for one.
    std::optional<URL> previewItem(PreviewController&, int index) override {
        ++asked;
        return items.at(static_cast<std::size_t>(index));
    }
    std::vector<std::optional<URL>> items;
    int asked = 0;
};

struct Stage : testing::ScreenInWindow<Offering> {
    URL file(const std::string& name, const Bytes& bytes) {
        EXPECT_TRUE(FileManager::defaultManager().write(bytes, env.documents() / name, false));
        return URL::fileURL((env.documents() / name).string());
    }
    // Presents a preview of `item` modally and waits (bounded) until its file is read.
    std::shared_ptr<PreviewController> preview(std::optional<URL> item) {
        screen->items = {std::move(item)};
        auto preview = std::make_shared<PreviewController>();
        preview->setDataSource(screen);
        EXPECT_TRUE(screen->present(preview, true));
        // The kind leaves loading once the file has been read; the wait is bounded at 10.
        EXPECT_TRUE(env.loop().runUntil([&] { return preview->currentItemKind() != Kind::loading; }, 10));
        return preview;
    }
};

TEST(PreviewControllerTest, ShowsAPDFsPagesThroughPoppler) {
    Stage stage;
    // The generated PDF has a default first page and a second page 100 wide and 300 high.
    auto preview = stage.preview(stage.file("Contract.pdf", testing::generatedPDF({{}, {.width = 100, .height = 300}})));
    EXPECT_EQ(stage.screen->presentedViewController(), preview);
    EXPECT_EQ(preview->currentItemKind(), Kind::pdf);
    EXPECT_EQ(preview->numberOfItems(), 1);
    EXPECT_EQ(preview->titleLabel()->text(), "Contract.pdf");
    auto pdf = preview->pdfView();
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->superview(), preview->view());
    ASSERT_TRUE(pdf->document());
    EXPECT_TRUE(pdf->autoScales());
    EXPECT_EQ(pdf->displayMode(), PDFView::DisplayMode::singlePageContinuous);
    EXPECT_EQ(pdf->displayDirection(), PDFView::DisplayDirection::vertical);
    ASSERT_EQ(pdf->pageViews().size(), 2u);
    // Pages fit the width, one below the other; the first is on screen, so it is drawn on a worker.
    const double width = pdf->bounds().width();
    EXPECT_DOUBLE_EQ(pdf->pageViews()[0]->frame().width(), width);
    // The first page is half as high as it is wide, so fitting it to width gives a height of width
    // / 2.
    EXPECT_DOUBLE_EQ(pdf->pageViews()[0]->frame().height(), width / 2);
    // The second page starts below the first with PDFView::pageSpacing between them.
    EXPECT_DOUBLE_EQ(pdf->pageViews()[1]->frame().minY(), width / 2 + PDFView::pageSpacing);
    // The first page is on screen, so its image is drawn on a worker and the test waits for it.
    ASSERT_TRUE(stage.env.loop().runUntil([&] { return pdf->pageViews()[0]->image() != nullptr; }, 10));
    auto second = pdf->pageImage(1);
    ASSERT_TRUE(second);
    // Drawn sharp for the screen: as many pixels as the page's frame has device pixels.
    EXPECT_NEAR(second->pixelHeight(), pdf->pageViews()[1]->frame().height() * Screen::main().scale(), 1);
}

TEST(PreviewControllerTest, ShowsImagesAndNamesEverythingElseWithItsSize) {
    struct Case {
        const char* name;
        std::string file;
        Bytes bytes;
        Kind kind;
        std::optional<std::string> detail;
    };
    const Bytes pdf = testing::generatedPDF({{}});
    // Kind comes from the content: a JPEG named .pdf is an image, while a truncated or empty PDF
    // is just a file.
    const std::vector<Case> cases{
        {"image", "photo.png", *testing::noiseImage(6, 5, true)->pngData(), Kind::image, std::nullopt},
        {"image under another name", "photo.pdf", *testing::noiseImage(6, 5, true)->jpegData(0.5), Kind::image, std::nullopt},
        {"text", "notes.txt", Bytes(2048, 'a'), Kind::file, "2.0 KB"},
        {"program", "run.sh", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, Kind::file, "10 bytes"},
        {"broken PDF", "broken.pdf", Bytes(pdf.begin(), pdf.begin() + 40), Kind::file, "40 bytes"},
        {"empty", "empty.pdf", {}, Kind::file, "0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Stage per case gives each file its own environment and window.
        Stage stage;
        const URL url = stage.file(c.file, c.bytes);
        auto preview = stage.preview(url);
        EXPECT_EQ(preview->currentItemKind(), c.kind);
        EXPECT_EQ(preview->titleLabel()->text(), c.file);
        EXPECT_EQ(preview->detailLabel()->text(), c.detail);
        EXPECT_FALSE(preview->pdfView());
        EXPECT_EQ(static_cast<bool>(preview->imageView()), c.kind == Kind::image);
        if (c.kind == Kind::image) EXPECT_EQ(preview->imageView()->image()->pixelWidth(), 6u);
        // Display only: the file is as it was, and still not runnable.
        EXPECT_EQ(FileManager::defaultManager().contents(url.path()), c.bytes);
        // Previewing must not give the file the owner's execute permission.
        EXPECT_EQ(std::filesystem::status(url.path()).permissions() & std::filesystem::perms::owner_exec,
                  std::filesystem::perms::none);
    }
}

TEST(PreviewControllerTest, NonFilesAreNamedAndANewItemReplacesTheOldView) {
    Stage stage;
    std::filesystem::create_directory(stage.env.documents() / "Folder");
    // The second argument marks the URL as a directory; a folder gets a title but no size.
    auto preview = stage.preview(URL::fileURL((stage.env.documents() / "Folder").string(), true));
    EXPECT_EQ(preview->currentItemKind(), Kind::file);
    EXPECT_EQ(preview->titleLabel()->text(), "Folder");
    EXPECT_EQ(preview->detailLabel()->text(), std::nullopt);

    // The loopback URL on port 9 can't be read as a local file, so it falls back to the file kind.
    stage.screen->items = {URL::make("http://127.0.0.1:9/a.pdf"),
                           stage.file("a.pdf", testing::generatedPDF({{}})),
                           stage.file("b.png", *testing::noiseImage(2, 2, true)->pngData())};
    // Going 1 to 2 and back to 1 checks each switch replaces the content view; 7 is past the end
    // and clamps to 2, the image.
    for (int index : {0, 1, 2, 1, 7}) {
        SCOPED_TRACE(index);
        preview->setCurrentPreviewItemIndex(index);
        ASSERT_TRUE(stage.env.loop().runUntil([&] { return preview->currentItemKind() != Kind::loading; }, 10));
        const Kind expected = index == 0 ? Kind::file : index == 2 || index == 7 ? Kind::image : Kind::pdf;
        EXPECT_EQ(preview->currentItemKind(), expected);
        EXPECT_EQ(preview->currentPreviewItemIndex(), std::min(index, 2));
        // Exactly one content view at a time.
        int contentViews = 0;
        for (const auto& view : preview->view()->subviews())
            contentViews += dynamic_cast<PDFView*>(view.get()) || dynamic_cast<ImageView*>(view.get());
        EXPECT_EQ(contentViews, expected == Kind::file ? 0 : 1);
    }

    // A data source that is gone leaves an empty preview.
    stage.screen->items.clear();
    // After reloadData sees zero items, nothing is shown and the kind is none.
    preview->reloadData();
    EXPECT_EQ(preview->currentItemKind(), Kind::none);
    EXPECT_EQ(preview->numberOfItems(), 0);
}

TEST(PreviewControllerTest, SizesAreShownInBinaryUnits) {
    EXPECT_EQ(PreviewController::sizeText(0), "0 bytes");
    EXPECT_EQ(PreviewController::sizeText(1023), "1023 bytes");
    // Above 1023 bytes the value is divided by 1024 and shown with one decimal: 1536 / 1024 = 1.5.
    EXPECT_EQ(PreviewController::sizeText(1536), "1.5 KB");
    // 5 << 20 is 5 * 1024 * 1024 bytes, shown as 5.0 MB; 3 << 30 likewise gives 3.0 GB.
    EXPECT_EQ(PreviewController::sizeText(5ull << 20), "5.0 MB");
    EXPECT_EQ(PreviewController::sizeText(3ull << 30), "3.0 GB");
}

} // namespace
} // namespace zorvane
