#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"
#include "platform/media/PDFDocument.h"

#include "GeneratedImages.h"
#include "GeneratedPDF.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zorvane {
namespace {

using testing::generatedPDF;
using testing::PDFPage;
using testing::pixelAt;

URL writeFile(const testing::ScratchDirectory& scratch, const std::string& name, const Bytes& bytes) {
    EXPECT_TRUE(FileManager::defaultManager().write(bytes, scratch / name, false));
    return URL::fileURL((scratch / name).string());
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
// that every document shares happens once, unraced, and each page comes out whole. A process's first renders are
// the ones at stake, so this case renders first when run alone.
TEST(PDFDocumentTest, TwoDocumentsRenderedAtOnceOnTwoThreadsComeOutWhole) {
    const std::vector documents{PDFDocument::make(generatedPDF({PDFPage{}})),
                                PDFDocument::make(generatedPDF({PDFPage{.width = 300, .height = 120}}))};
    ASSERT_TRUE(documents[0] && documents[1]);
    std::barrier start(static_cast<std::ptrdiff_t>(documents.size()));
    std::vector<std::shared_ptr<const Image>> images(documents.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < documents.size(); ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                images[i] = documents[i]->renderPage(0, 1);
            });
    }
    ASSERT_TRUE(images[0] && images[1]);
    EXPECT_EQ(images[0]->pixelWidth(), 200u);
    EXPECT_EQ(images[1]->pixelWidth(), 300u);
    EXPECT_EQ(pixelAt(*images[0], 10, 90), (testing::Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*images[1], 10, 110), (testing::Rgba{0, 0, 0, 255}));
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
        {"no pages", bytesOf("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n"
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
