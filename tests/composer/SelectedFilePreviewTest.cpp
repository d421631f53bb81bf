#include "chat/ChatInterfaceFiles.h"
#include "composer/ComposerClassRegistration.h"
#include "composer/MultiFilesCVCell.h"
#include "composer/MultiImageCVCell.h"
#include "composer/MultiPDFCVCell.h"
#include "composer/SelectedFilePreview.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/media/PDFDocument.h"
#include "platform/media/GeneratedPDF.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/PDFView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace zorvane {
namespace {

using testing::TestEnvironment;

class RecordingDelegate : public SendUpdateSelectedFiles {
  public:
    void setUpdatedSelectedFiles(const std::vector<FileDataClass>& filesNames) override { calls.push_back(filesNames); }
    std::vector<std::vector<FileDataClass>> calls;
};

std::string pngBase64(std::uint32_t width) {
    auto image = Image::make(width, 1, Bytes(width * 4, 0xFF));
    return Base64::encode(*image->pngData());
}

FileDataClass file(const std::string& name, const std::string& type, const std::string& content = "",
                   const std::string& size = "") {
    return {.fileName = name, .fileSizes = size, .mimeType = type, .tempChatId = "id-" + name, .fileLocalUri = content};
}

bool sameImage(const std::shared_ptr<const Image>& a, const std::shared_ptr<const Image>& b) {
    return a && b && a->pixelWidth() == b->pixelWidth() && a->pixels() == b->pixels();
}

// The preview from the library's storyboard, presented over a plain screen in a key window; workers are
// drained by hand so a PDF page shows exactly when the test says.
class SelectedFilePreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        sends = NotificationCenter::defaultCenter().addObserver("CalledAfterSelectedPreviewSend", nullptr, [this](const Notification&) {
            events.push_back("send");
            // What the chat screen's handler relies on is in place by now.
            EXPECT_EQ(delegate->calls.size(), 1u);
            EXPECT_TRUE(UserDefaults::standard().string("messageStr"));
        });
        backs = NotificationCenter::defaultCenter().addObserver("CalledAfterSelectedPreviewUnSend", nullptr,
                                                               [this](const Notification&) { events.push_back("back"); });
    }

    // A preview of `files`; `beforeLoad` may change the scene before the view loads.
    SelectedFilePreview& show(std::vector<FileDataClass> files, const std::string& fileType = "",
                              const std::string& fileUri = "",
                              const std::function<void(SelectedFilePreview&)>& beforeLoad = {}) {
        preview = instantiateMainChatScene<SelectedFilePreview>(SelectedFilePreview::sceneIdentifier);
        EXPECT_TRUE(preview);
        preview->filesNames = std::move(files);
        preview->fileType = fileType;
        preview->fileUri = fileUri;
        preview->fileName = "report.pdf";
        preview->fileSize = "3 KB";
        preview->delegate = delegate;
        if (beforeLoad) beforeLoad(*preview);
        EXPECT_TRUE(root->present(preview, false));
        (void)preview->view();
        env.runUntilIdle();
        return *preview;
    }

    CollectionView& pager() { return *preview->multiImageCV.lock(); }
    PageControl& dots() { return *preview->multiImagePC.lock(); }
    TextView& caption() { return *preview->tvMessage.lock(); }
    // A swipe that brings page `page` into view.
    void swipeTo(int page) { pager().userScrolls({page * (pager().frame().width() + 10), 0}); }
    template <class Cell> std::shared_ptr<Cell> cellOf(int item) {
        return std::dynamic_pointer_cast<Cell>(pager().cellForItem(IndexPath::forItem(item)));
    }
    // A PDF cell made from its nib, as the pager makes one.
    std::shared_ptr<MultiPDFCVCell> loadPdfCell() {
        registerComposerClasses();
        auto nib = Nib::load(MultiPDFCVCell::nibName, Bundle::library());
        EXPECT_TRUE(nib);
        if (!nib) return nullptr;
        auto objects = (*nib)->instantiate(nullptr);
        EXPECT_TRUE(objects);
        return objects ? std::dynamic_pointer_cast<MultiPDFCVCell>(objects->front()) : nullptr;
    }
    // Worker work and what it posts back.
    void settle() {
        for (int round = 0; round < 10 && (env.workers().runAll() > 0 || env.runUntilIdle() > 0); ++round) {
        }
    }
    void tap(const std::string& title) {
        std::vector<std::shared_ptr<View>> views{preview->view()};
        while (!views.empty()) {
            auto view = views.back();
            views.pop_back();
            if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->currentTitle() == title)
                return button->sendActions(Control::touchUpInside);
            for (const auto& sub : view->subviews()) views.push_back(sub);
        }
        ADD_FAILURE() << "no button " << title;
    }
    // Taps, then lets the dismissal finish and its queued step run. Send hands the files back at the tap, so that
    // the chat holds them when it returns; Back reports nothing before the screen has gone.
    void tapAndDismiss(const std::string& title) {
        tap(title);
        // A second tap while the screen goes reports nothing more.
        tap(title);
        EXPECT_EQ(events.size(), title == "Send" ? 1u : 0u);
        env.advance(ViewController::transitionDuration);
        env.runUntilIdle();
    }

    TestEnvironment env{{.manualWorkers = true}};
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<SelectedFilePreview> preview;
    std::vector<std::string> events;
    ObserverToken sends, backs;
};

TEST_F(SelectedFilePreviewTest, TheSingleFileTypeChoosesTheLayout) {
    struct Case {
        std::string fileType;
        std::string fileUri;
        bool laidOut;               // the pager is shown, the single image and the file panel hidden
        std::string icon;           // of the file panel; "" for none
        std::uint32_t singleImage;  // width of the single image; 0 for none
        bool decodeError;
    };
    const std::vector<Case> cases{
        {"image/png", pngBase64(3), true, "", 3, false},
        {"image/JPG", "not base64\n", true, "", 0, true},
        {"application/PDF", "", true, "pdf", 0, false},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "", true, "doc", 0, false},
        {"application/7Z", "", true, "sevenz", 0, false},
        {"application/txt", "", true, "txt_ic", 0, false},
        {"", "", false, "", 0, false},
        {"Application/pdf", "", false, "", 0, false},
        {"image/webp", pngBase64(3), false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileType);
        env.log().clear();
        // The opposite of the layout the type asks for, to see what the screen changes.
        auto& screen = show({}, c.fileType, c.fileUri, [](SelectedFilePreview& unloaded) {
            unloaded.multiImageCV.lock()->setHidden(true);
            unloaded.imageViewPreview.lock()->setHidden(false);
            unloaded.uiViewFileMain.lock()->setHidden(false);
        });
        // The single picture is decoded off the main loop.
        EXPECT_FALSE(screen.imageViewPreview.lock()->image());
        settle();
        EXPECT_EQ(screen.multiImageCV.lock()->isHidden(), !c.laidOut);
        EXPECT_EQ(screen.imageViewPreview.lock()->isHidden(), c.laidOut);
        EXPECT_EQ(screen.uiViewFileMain.lock()->isHidden(), c.laidOut);
        const auto single = screen.imageViewPreview.lock()->image();
        EXPECT_EQ(single ? single->pixelWidth() : 0u, c.singleImage);
        EXPECT_EQ(env.logContains("error with decodedData"), c.decodeError);
        const auto icon = screen.ivFileIcon.lock()->image();
        if (c.icon.empty()) {
            EXPECT_FALSE(icon);
            EXPECT_EQ(screen.lblFileName.lock()->text(), std::nullopt);
        } else {
            EXPECT_TRUE(sameImage(icon, Image::named(c.icon, Bundle::library())));
            EXPECT_EQ(screen.lblFileName.lock()->text(), "report.pdf");
            EXPECT_EQ(screen.lblFileSize.lock()->text(), "3 KB");
        }
        // The card look of the typing panel.
        auto& panel = *screen.mainViewLayoutTyping.lock();
        EXPECT_EQ(panel.layer().cornerRadius(), 20);
        EXPECT_FALSE(panel.layer().masksToBounds());
        EXPECT_FLOAT_EQ(panel.layer().shadowOpacity(), 0.3f);
        root->dismiss(false);
        env.runUntilIdle();
    }
}

TEST_F(SelectedFilePreviewTest, OnePageDotPerFileShownFromTwoFilesAndFollowingTheSwipe) {
    struct Case {
        int files;
        bool dotsHidden;
    };
    for (const auto& c : std::vector<Case>{{0, true}, {1, true}, {2, false}, {4, false}}) {
        SCOPED_TRACE(c.files);
        std::vector<FileDataClass> files;
        for (int i = 0; i < c.files; ++i) files.push_back(file("f" + std::to_string(i) + ".txt", "application/txt"));
        show(files);
        EXPECT_EQ(pager().numberOfItems(0), c.files);
        EXPECT_EQ(dots().numberOfPages(), c.files);
        EXPECT_EQ(dots().isHidden(), c.dotsHidden);
        EXPECT_EQ(preview->currentIndex, c.files == 0 ? -1 : 0);
        if (c.files > 1) {
            swipeTo(c.files - 1);
            EXPECT_EQ(dots().currentPage(), c.files - 1);
            EXPECT_EQ(preview->currentIndex, c.files - 1);
        }
        root->dismiss(false);
        env.runUntilIdle();
    }
}

TEST_F(SelectedFilePreviewTest, EachFileGetsTheCellOfItsKind) {
    const Bytes pdf = testing::generatedPDF({{}, {}});
    show({file("a.png", "image/png", pngBase64(5)), file("b.pdf", "application/pdf", Base64::encode(pdf)),
          file("c.docx", "application/docx", "", "12 KB"), file("d.bin", "application/octet-stream", "", "1 KB"),
          file("e.png", "image/png", "broken")});

    auto image = cellOf<MultiImageCVCell>(0);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->imagePreview.lock()->image()); // decoded off the main loop
    settle();
    EXPECT_EQ(image->imagePreview.lock()->image()->pixelWidth(), 5u);

    swipeTo(1);
    auto pdfCell = cellOf<MultiPDFCVCell>(1);
    ASSERT_TRUE(pdfCell);
    EXPECT_FALSE(pdfCell->pdfView); // opened off the main loop
    settle();
    ASSERT_TRUE(pdfCell->pdfView);
    EXPECT_EQ(pdfCell->pdfView->document()->pageCount(), 2);
    EXPECT_TRUE(pdfCell->pdfView->autoScales());
    EXPECT_EQ(pdfCell->pdfView->displayDirection(), PDFView::DisplayDirection::vertical);
    EXPECT_EQ(pdfCell->pdfView->frame(), pdfCell->viewPdfViewer.lock()->bounds());
    EXPECT_EQ(FileManager::defaultManager().contents(*MultiPDFCVCell::sampleFileLocation()), pdf);
    // The copy lives in the customer's preview folder, which log-out removes.
    EXPECT_EQ(MultiPDFCVCell::sampleFileLocation()->parent_path(),
              *ownWidgetFolder(FileManager::defaultManager(), previewsFolderName));

    for (const auto& [item, name, size, icon] : std::vector<std::tuple<int, std::string, std::string, std::string>>{
             {2, "c.docx", "12 KB", "doc"}, {3, "d.bin", "1 KB", ""}}) {
        SCOPED_TRACE(name);
        swipeTo(item);
        auto cell = cellOf<MultiFilesCVCell>(item);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->labelFileName.lock()->text(), name);
        EXPECT_EQ(cell->labelFielSize.lock()->text(), size);
        const auto shown = cell->imageFile.lock()->image();
        if (icon.empty()) EXPECT_FALSE(shown);
        else EXPECT_TRUE(sameImage(shown, Image::named(icon, Bundle::library())));
    }

    swipeTo(4);
    auto broken = cellOf<MultiImageCVCell>(4);
    ASSERT_TRUE(broken);
    settle();
    EXPECT_TRUE(broken->imagePreview.lock()->image()->isEmpty());
}

TEST_F(SelectedFilePreviewTest, AReusedPictureCellShowsOnlyItsOwnFile) {
    std::vector<FileDataClass> files;
    for (const std::uint32_t width : {3u, 5u, 7u})
        files.push_back(file(std::to_string(width) + ".png", "image/png", pngBase64(width)));
    show(files);
    auto first = cellOf<MultiImageCVCell>(0);
    ASSERT_TRUE(first);
    // The first page's cell goes to the last page before its picture has come back.
    swipeTo(2);
    auto last = cellOf<MultiImageCVCell>(2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last, first);
    EXPECT_GT(last->prepareForReuseCount(), 0);
    EXPECT_FALSE(last->imagePreview.lock()->image());
    settle();
    EXPECT_EQ(last->imagePreview.lock()->image()->pixelWidth(), 7u);
    // And back: the cell shows the first picture again, never the last one. Its decode had begun before the
    // cell moved on, so it is kept at the page's size and shown at once, without decoding it again.
    swipeTo(0);
    auto again = cellOf<MultiImageCVCell>(0);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->imagePreview.lock()->image());
    EXPECT_EQ(again->imagePreview.lock()->image()->pixelWidth(), 3u);
    EXPECT_EQ(env.workers().pendingCount(), 0u);
}

TEST_F(SelectedFilePreviewTest, APdfDisplayReplacesThePreviousOneAndBadContentChangesNothing) {
    auto cell = loadPdfCell();
    ASSERT_TRUE(cell);
    auto& container = *cell->viewPdfViewer.lock();
    auto pdfViews = [&] {
        int count = 0;
        for (const auto& sub : container.subviews()) count += std::dynamic_pointer_cast<PDFView>(sub) != nullptr;
        return count;
    };
    const Bytes first = testing::generatedPDF({{}});
    const Bytes second = testing::generatedPDF({{}, {}, {}});
    cell->displayPDFinWebView(Base64::encode(first));
    settle();
    EXPECT_EQ(cell->pdfView->document()->pageCount(), 1);
    // A display overtaken by a newer one is dropped when it comes back.
    cell->displayPDFinWebView(Base64::encode(first));
    cell->displayPDFinWebView(Base64::encode(second));
    settle();
    EXPECT_EQ(pdfViews(), 1);
    EXPECT_EQ(cell->pdfView->document()->pageCount(), 3);
    EXPECT_EQ(cell->base64String, Base64::encode(second));

    struct Case {
        std::string content;
        bool written;
        bool reported;
    };
    for (const auto& c : std::vector<Case>{{"bm90IGEgcGRm", true, true}, {"", true, true}, {"%%%\n", false, false}}) {
        SCOPED_TRACE(c.content);
        const auto shown = cell->pdfView;
        (void)FileManager::defaultManager().write(second, *MultiPDFCVCell::sampleFileLocation(), false);
        env.log().clear();
        cell->displayPDFinWebView(c.content);
        settle();
        EXPECT_EQ(cell->pdfView, shown);
        EXPECT_EQ(pdfViews(), 1);
        EXPECT_EQ(FileManager::defaultManager().contents(*MultiPDFCVCell::sampleFileLocation()) != second, c.written);
        EXPECT_EQ(env.logContains("Error loading PDF document."), c.reported);
    }
}

// The copy a PDF page is opened from cannot be written (the disk fills during the write, or its folder is
// unusable): the page shows the document all the same, the console says so, no part of a copy is left, and the
// next display once there is room writes its copy again.
TEST_F(SelectedFilePreviewTest, APdfWhoseCopyCannotBeWrittenIsShownAllTheSame) {
    auto cell = loadPdfCell();
    ASSERT_TRUE(cell);
    const auto copy = *MultiPDFCVCell::sampleFileLocation();
    const auto folder = copy.parent_path();
    const Bytes earlier = testing::generatedPDF({{}});
    const Bytes pdf = testing::generatedPDF({{}, {}});
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "folder replaced by a file");
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(FileManager::defaultManager().write(earlier, copy, true));
        env.log().clear();
        {
            std::optional<testing::ScopedFileSizeLimit> full;
            if (fullDisk) {
                full.emplace(pdf.size() / 2);
            } else {
                std::filesystem::remove_all(folder);
                std::ofstream(folder) << "a file where the folder was";
            }
            cell->displayPDFinWebView(Base64::encode(pdf));
            settle();
        }
        ASSERT_TRUE(cell->pdfView);
        EXPECT_EQ(cell->pdfView->document()->pageCount(), 2);
        EXPECT_TRUE(env.logContains("Error writing PDF to file"));
        EXPECT_FALSE(env.logContains("Error loading PDF document."));
        if (fullDisk) EXPECT_EQ(FileManager::defaultManager().contents(copy), earlier) << "no part of a copy";
        else EXPECT_TRUE(std::filesystem::is_regular_file(folder)) << "nothing was written in its place";

        if (!fullDisk) std::filesystem::remove(folder);
        const Bytes next = testing::generatedPDF({{}, {}, {}});
        cell->displayPDFinWebView(Base64::encode(next));
        settle();
        EXPECT_EQ(cell->pdfView->document()->pageCount(), 3);
        EXPECT_EQ(FileManager::defaultManager().contents(copy), next);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary is left";
    }
}

TEST_F(SelectedFilePreviewTest, EachCaptionStaysWithItsFileAndSendHandsThemBack) {
    show({file("a.txt", "application/txt"), file("b.txt", "application/txt"), file("c.txt", "application/txt")});
    caption().userTypes("first");
    swipeTo(1);
    EXPECT_EQ(caption().text(), "");
    caption().userTypes("second");
    swipeTo(0);
    EXPECT_EQ(caption().text(), "first");
    // A scroll inside the caption view shows the stored caption of the page in view too.
    caption().setText("typed over");
    caption().userScrolls({0, 4});
    EXPECT_EQ(caption().text(), "first");

    tapAndDismiss("Send");
    EXPECT_FALSE(root->presentedViewController());
    ASSERT_EQ(delegate->calls.size(), 1u);
    const auto& handedBack = delegate->calls[0];
    ASSERT_EQ(handedBack.size(), 3u);
    EXPECT_EQ(handedBack[0].message, "first");
    EXPECT_EQ(handedBack[1].message, "second");
    EXPECT_EQ(handedBack[2].message, std::nullopt);
    EXPECT_EQ(handedBack[2].tempChatId, "id-c.txt");
    EXPECT_EQ(UserDefaults::standard().string("messageStr"), "first");
    EXPECT_EQ(events, std::vector<std::string>{"send"});
}

TEST_F(SelectedFilePreviewTest, SendWithoutFilesStillReportsAndBackHandsNothingBack) {
    show({});
    caption().userTypes("lonely");
    tapAndDismiss("Send");
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_TRUE(delegate->calls[0].empty());
    EXPECT_EQ(UserDefaults::standard().string("messageStr"), "lonely");

    events.clear();
    delegate->calls.clear();
    show({file("a.txt", "application/txt")});
    caption().userTypes("lost");
    tapAndDismiss("Back");
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(UserDefaults::standard().string("messageStr"), "lonely");
    EXPECT_EQ(events, std::vector<std::string>{"back"});
}

// A preview whose customer has logged out (still shown, or tapped as it goes) is the customer's who left: its
// Send and Back hand back, store and post nothing, also a Back whose dismissal the log-out overtook, and its
// PDF page writes no copy, also one that was on its way when the session ended.
TEST_F(SelectedFilePreviewTest, APreviewOfACustomerWhoLoggedOutTakesNoTapsAndWritesNoPage) {
    show({file("a.txt", "application/txt")});
    tap("Back");
    CustomerSession::endCurrent();
    env.advance(ViewController::transitionDuration);
    env.runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(events.empty()) << "the back reached the next customer's chat";

    show({file("b.pdf", "application/pdf", Base64::encode(testing::generatedPDF({{}, {}})))});
    caption().userTypes("A-PRIVATE-CAPTION acct 1234");
    CustomerSession::endCurrent();
    settle();
    EXPECT_FALSE(FileManager::defaultManager().fileExists(*MultiPDFCVCell::sampleFileLocation()));
    tap("Send");
    tap("Back");
    pager().reloadData();
    settle();
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_FALSE(UserDefaults::standard().string(CustomUserDefaultChat::pendingCaptionKey));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(FileManager::defaultManager().fileExists(*MultiPDFCVCell::sampleFileLocation()));
}

} // namespace
} // namespace zorvane
