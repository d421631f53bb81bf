#pragma once

#include "entry/CustomerSession.h"
#include "platform/foundation/SharedText.h"
#include "platform/ui/CollectionViewCell.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

class PDFDocument;
class PDFView;

// A picked PDF as one page of the selected-file preview: its pages in one vertically scrolling column that
// fits the container's width. Laid out by the nib of the same name in the library's bundle.
//
// A display decodes the content, writes it to "sample.pdf" in the documents directory and opens the
// document from there on a worker, so a large file never holds up the main loop; the document comes back
// on the main loop and replaces the view of the previous display. A display that a newer one (or the
// cell's reuse) has overtaken is dropped when it comes back.
class MultiPDFCVCell : public CollectionViewCell {
    ZORVANE_OBJECT(MultiPDFCVCell)
  public:
    static constexpr std::string_view nibName = "MultiPDFCVCell";
    static constexpr std::string_view sampleFileName = "sample.pdf";

    MultiPDFCVCell();

    // The view of the latest display that opened; none before.
    std::shared_ptr<PDFView> pdfView;
    // The content last handed to `displayPDFinWebView`, shared with the picked file.
    SharedText base64String;
    // Laid out by the nib beside the PDF's container; nothing here uses it.
    std::weak_ptr<View> webView;
    // The container the PDF view fills.
    std::weak_ptr<View> viewPdfViewer;

    // Shows the PDF whose content is `base64` (strict base64). Content that does not decode writes nothing
    // and changes nothing; content that is no PDF is written, "Error loading PDF document." goes to the
    // console, and the cell keeps what it showed. The file is written only while `session`, the customer's
    // whose file it is, is under way: after their log-out the display writes and shows nothing.
    void displayPDFinWebView(const SharedText& base64,
                             std::shared_ptr<const CustomerSession> session = CustomerSession::current());
    // Where every display writes its bytes; none without a documents directory.
    static std::optional<std::filesystem::path> sampleFileLocation();
    // Makes `pdfView` fill the container.
    void resizePDFViewFrame();

    void prepareForReuse() override;

  private:
    void show(std::shared_ptr<const PDFDocument> document);

    // Counts displays, so that only the newest one's document is shown.
    std::uint64_t displays_ = 0;
};

} // namespace zorvane
