#include "platform/media/PDFDocument.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"

#include "GeneratedImages.h"
#include "GeneratedPDF.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace zorvane {
namespace {

using testing::generatedPDF;
using testing::PDFLayout;
using testing::PDFPage;
using testing::pixelAt;

URL writeFile(const testing::ScratchDirectory& scratch, const std::string& name, const Bytes& bytes) {
    EXPECT_TRUE(FileManager::defaultManager().write(bytes, scratch / name, false));
    return URL::fileURL((scratch / name).string());
}

// The first page of each document, all rendered at the same moment, each on a thread of its own.
std::vector<std::shared_ptr<const Image>>
renderedAtOnce(const std::vector<std::shared_ptr<const PDFDocument>>& documents) {
    std::barrier start(static_cast<std::ptrdiff_t>(documents.size()));
    std::vector<std::shared_ptr<const Image>> images(documents.size());
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < documents.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            images[i] = documents[i]->renderPage(0, 1);
        });
    threads.clear();
    return images;
}

TEST(PDFDocumentTest, OpensAGeneratedFileWithItsPagesAndSizes) {
    testing::ScratchDirectory scratch;
    PDFPage rotated{.width = 300, .height = 120, .rotate = 90};
    auto url = writeFile(scratch, "two.pdf", generatedPDF({PDFPage{}, rotated}));

    auto document = PDFDocument::open(url);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->pageSize(0), (PDFDocument::Size{200, 100}));
    // A page turned a quarter is shown on its side.
    EXPECT_EQ(document->pageSize(1), (PDFDocument::Size{120, 300}));
    EXPECT_FALSE(document->pageSize(2));
    EXPECT_FALSE(document->pageSize(-1));
}

TEST(PDFDocumentTest, RendersAPageOnWhiteAtTheAskedScale) {
    // The black square sits in the bottom-left corner of the page (PDF coordinates start there).
    auto document = PDFDocument::make(generatedPDF({PDFPage{}}));
    ASSERT_TRUE(document);
    auto image = document->renderPage(0, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 400u);
    EXPECT_EQ(image->pixelHeight(), 200u);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size().width, 200);
    EXPECT_EQ(pixelAt(*image, 20, 180), (testing::Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*image, 380, 20), (testing::Rgba{255, 255, 255, 255}));

    EXPECT_FALSE(document->renderPage(1, 1));
    EXPECT_FALSE(document->renderPage(0, 0));
    // Past the image limits nothing is rendered rather than filling memory.
    EXPECT_FALSE(document->renderPage(0, 1000));
}

// Two documents rendered at the same moment on two threads (the previews' workers do): the library's set-up
// that every document shares happens once, unraced, and each page comes out whole. A process's first renders
// are the ones at stake, so this case renders first when run alone.
TEST(PDFDocumentTest, TwoDocumentsRenderedAtOnceOnTwoThreadsComeOutWhole) {
    const std::vector documents{PDFDocument::make(generatedPDF({PDFPage{}})),
                                PDFDocument::make(generatedPDF({PDFPage{.width = 300, .height = 120}}))};
    ASSERT_TRUE(documents[0] && documents[1]);
    const auto images = renderedAtOnce(documents);
    ASSERT_TRUE(images[0] && images[1]);
    EXPECT_EQ(images[0]->pixelWidth(), 200u);
    EXPECT_EQ(images[1]->pixelWidth(), 300u);
    EXPECT_EQ(pixelAt(*images[0], 10, 90), (testing::Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*images[1], 10, 110), (testing::Rgba{0, 0, 0, 255}));
}

// Pages that paint in an ICC-based colour space render one at a time in the process (the colour library
// writes a static of its own on each); the file says whether it may, wherever it names one. Each page comes
// out whole.
TEST(PDFDocumentTest, FilesThatMayPaintInICCColourAreToldApartAndRenderWhole) {
    auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    auto bytesOf = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    auto replaced = [&](const Bytes& bytes, const std::string& from, const std::string& to) {
        std::string s = text(bytes);
        s.replace(s.find(from), from.size(), to);
        return bytesOf(s);
    };
    const Bytes profiled = generatedPDF({PDFPage{.colourProfile = true}});
    const Bytes packed = generatedPDF({PDFPage{.colourProfile = true}}, PDFLayout{.compressed = true});
    // Only what the object stream inflates to names it.
    ASSERT_EQ(text(packed).find("ICCBased"), std::string::npos);
    struct Case {
        const char* name;
        Bytes bytes;
        bool profiles;
        bool renders = true;
    };
    const std::vector<Case> cases{
        {"device colour", generatedPDF({PDFPage{}}), false},
        {"device colour, compressed", generatedPDF({PDFPage{}}, PDFLayout{.compressed = true}), false},
        {"an ICC-based colour space", profiled, true},
        {"one in a compressed object stream", packed, true},
        {"one in a predicted object stream",
         generatedPDF({PDFPage{.colourProfile = true}}, PDFLayout{.compressed = true, .predicted = true}),
         true},
        {"device colour, predicted",
         generatedPDF({PDFPage{}}, PDFLayout{.compressed = true, .predicted = true}), false},
        {"its name written with an escape", replaced(profiled, "/ICCBased", "/ICC#42ased"), true},
        {"contents in a filter not read",
         replaced(generatedPDF({PDFPage{}}), "/Length", "/Filter /LZWDecode /Length"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = PDFDocument::make(c.bytes);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->usesColourProfiles(), c.profiles);
        if (!c.renders) continue;
        auto image = document->renderPage(0, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(pixelAt(*image, 10, 90), (testing::Rgba{0, 0, 0, 255}));
        EXPECT_EQ(pixelAt(*image, 190, 10), (testing::Rgba{255, 255, 255, 255}));
    }
}

// Documents of both kinds rendered at the same moment on four threads: the ICC ones take turns, the others go
// beside them, and every page comes out whole.
TEST(PDFDocumentTest, ICCAndDeviceColourDocumentsRenderedAtOnceComeOutWhole) {
    const std::vector documents{
        PDFDocument::make(generatedPDF({PDFPage{.colourProfile = true}})),
        PDFDocument::make(
            generatedPDF({PDFPage{.width = 300, .colourProfile = true}}, PDFLayout{.compressed = true})),
        PDFDocument::make(generatedPDF({PDFPage{}})),
        PDFDocument::make(generatedPDF({PDFPage{.width = 300}}, PDFLayout{.compressed = true}))};
    for (const auto& document : documents)
        ASSERT_TRUE(document);
    const auto images = renderedAtOnce(documents);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(images[i]);
        EXPECT_EQ(documents[i]->usesColourProfiles(), i < 2);
        EXPECT_EQ(pixelAt(*images[i], 10, 90), (testing::Rgba{0, 0, 0, 255}));
        EXPECT_EQ(pixelAt(*images[i], images[i]->pixelWidth() - 10, 10), (testing::Rgba{255, 255, 255, 255}));
    }
}

// A process that exits while a page renders on another thread waits for that render, if it has begun, before
// its statics go (Poppler uses its own to the end), ends cleanly, and renders nothing more. Run in a child
// process, which ends there.
TEST(PDFDocumentTest, AProcessExitingWhileAPageRendersEndsCleanlyAndRendersNothingMore) {
    static std::shared_ptr<const PDFDocument> small;
    small = PDFDocument::make(generatedPDF({PDFPage{}}));
    const auto heavy =
        PDFDocument::make(generatedPDF({PDFPage{.width = 3000, .height = 3000, .box = {0, 0, 3000, 3000}}}));
    ASSERT_TRUE(small && heavy);
    const pid_t child = ::fork();
    if (child == 0) {
        // Registered before the render thread's first render registers the exit's wait, so it runs after it:
        // the child's last word, before the statics its parent made would go.
        std::atexit([] { ::_exit(small->renderPage(0, 1) ? 3 : 0); });
        std::latch underWay(1);
        std::thread([&] {
            if (!small->renderPage(0, 1)) ::_exit(4);
            underWay.count_down();
            (void)heavy->renderPage(0, 1);
        }).detach();
        underWay.wait();
        std::exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    small.reset();
}

TEST(PDFDocumentTest, BrokenAndHostileInputIsRefusedWithoutOutput) {
    testing::ScratchDirectory scratch;
    const Bytes good = generatedPDF({PDFPage{}});
    const std::string text(good.begin(), good.end());
    struct Case {
        const char* name;
        Bytes bytes;
    };
    auto bytesOf = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const std::vector<Case> cases{
        {"empty", {}},
        {"not a PDF", bytesOf("hello, this is a text file\n")},
        {"a PNG", *testing::noiseImage(4, 4, true)->pngData()},
        {"header only", bytesOf("%PDF-1.4\n")},
        {"truncated", bytesOf(text.substr(0, text.size() / 2))},
        {"no pages",
         bytesOf("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n"
                 "<< /Type /Pages /Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")},
        {"garbage after the header", bytesOf("%PDF-1.7\n" + std::string(4096, '\xff') + "\n%%EOF")},
        {"a page count that lies", bytesOf(std::string(text).replace(text.find("/Count 1"), 8, "/Count 9"))},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fromBytes = PDFDocument::make(c.bytes);
        auto fromFile = PDFDocument::open(writeFile(scratch, "case.pdf", c.bytes));
        EXPECT_FALSE(fromBytes);
        EXPECT_FALSE(fromFile);
    }
    // A page tree that promises one page more than it has: the missing page has no size and no picture.
    const Bytes two = generatedPDF({PDFPage{}, PDFPage{}});
    std::string promising(two.begin(), two.end());
    promising.replace(promising.find("/Count 2"), 8, "/Count 3");
    auto document = PDFDocument::make(Bytes(promising.begin(), promising.end()));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 3);
    EXPECT_TRUE(document->renderPage(1, 1));
    EXPECT_FALSE(document->pageSize(2));
    EXPECT_FALSE(document->renderPage(2, 1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Not files: a folder, a missing file and a web address.
    EXPECT_FALSE(PDFDocument::open(URL::fileURL(scratch.path().string(), true)));
    EXPECT_FALSE(PDFDocument::open(URL::fileURL((scratch / "missing.pdf").string())));
    EXPECT_FALSE(PDFDocument::open(*URL::make("http://127.0.0.1/a.pdf")));
}

} // namespace
} // namespace zorvane
