#include "composer/MultiPDFCVCell.h"

#include "entry/WidgetFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/media/PDFDocument.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/PDFView.h"

#include <mutex>
#include <vector>
#include <utility>

namespace zorvane {
namespace {

// All displays share one file: each writes and opens it in one uninterrupted step, so the document a
// display opens is always the one it wrote.
std::mutex& sampleFileMutex() {
    static std::mutex mutex;
    return mutex;
}

// Decodes, writes and opens; the console lines are returned for the main loop to print in order.
std::shared_ptr<const PDFDocument> writeAndOpen(std::string_view base64, std::vector<std::string>& lines) {
    auto bytes = Base64::decode(base64);
    if (!bytes) return nullptr;
    std::lock_guard lock(sampleFileMutex());
    const auto location = MultiPDFCVCell::sampleFileLocation();
    if (!location) {
        lines.push_back("Error writing PDF to file: no documents directory");
        lines.push_back("Error loading PDF document.");
        return nullptr;
    }
    auto written = FileManager::defaultManager().createDirectory(location->parent_path(), true);
    // Whole or not at all: a file cut short by a full disk would open as part of the document.
    if (written) written = FileManager::defaultManager().write(*bytes, *location, true);
    if (!written)
        lines.push_back("Error writing PDF to file: " + written.error().message);
    // What could not be written is still shown, from the bytes in hand.
    auto document = written ? PDFDocument::open(URL::fileURL(location->string())) : PDFDocument::make(*bytes);
    if (!document) lines.push_back("Error loading PDF document.");
    return document;
}

} // namespace

MultiPDFCVCell::MultiPDFCVCell() {
    registerOutlet("webView", webView);
    registerOutlet("viewPdfViewer", viewPdfViewer);
}

std::optional<std::filesystem::path> MultiPDFCVCell::sampleFileLocation() {
    // In the current owner's preview folder, which log-out removes.
    const auto folder = ownWidgetFolder(FileManager::defaultManager(), previewsFolderName);
    if (!folder) return std::nullopt;
    return *folder / sampleFileName;
}

void MultiPDFCVCell::displayPDFinWebView(const SharedText& base64,
                                         std::shared_ptr<const CustomerSession> session) {
    base64String = base64;
    const auto display = ++displays_;
    if (!session || session->hasEnded()) return;
    auto weak = std::weak_ptr<MultiPDFCVCell>(std::static_pointer_cast<MultiPDFCVCell>(shared_from_this()));
    auto work = [weak, display, base64, session = std::move(session)] {
        std::vector<std::string> lines;
        std::shared_ptr<const PDFDocument> document;
        // A log-out while this waited removed the folder: nothing is written into it again.
        if (!session->whileCurrent([&] { document = writeAndOpen(base64, lines); })) return;
        DispatchQueue::main().async([weak, display, document = std::move(document), lines = std::move(lines)] {
            for (const auto& line : lines) Log::print(line);
            auto cell = weak.lock();
            if (!cell || cell->displays_ != display || !document) return;
            cell->show(document);
        });
    };
    DispatchQueue::global(DispatchQueue::Qos::userInitiated).async(std::move(work));
}

void MultiPDFCVCell::show(std::shared_ptr<const PDFDocument> document) {
    auto container = viewPdfViewer.lock();
    if (!container) return;
    // One PDF view at a time: the new display takes the place of the old one.
    if (pdfView) pdfView->removeFromSuperview();
    pdfView = std::make_shared<PDFView>(container->bounds());
    pdfView->setAutoresizingMask(View::flexibleWidth | View::flexibleHeight);
    pdfView->setDisplayMode(PDFView::DisplayMode::singlePageContinuous);
    pdfView->setDisplayDirection(PDFView::DisplayDirection::vertical);
    pdfView->setDocument(std::move(document));
    pdfView->setAutoScales(true);
    container->addSubview(pdfView);
    resizePDFViewFrame();
}

void MultiPDFCVCell::resizePDFViewFrame() {
    auto container = viewPdfViewer.lock();
    if (pdfView && container) pdfView->setFrame(container->bounds());
}

void MultiPDFCVCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    // A display still on its way belongs to the item this cell showed before.
    ++displays_;
}

} // namespace zorvane
