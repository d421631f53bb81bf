#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace poppler {
class document;
}

namespace zorvane {

class Image;

// A PDF file opened for showing its pages (Poppler). Documents come from the network and from pickers, so
// opening is defensive: a file over `maximumFileSize`, one Poppler cannot parse, one with no pages and one
// locked by a password are not opened, and no page is rendered past the image limits. Poppler's own error
// lines are kept off the console. Safe from any thread: a document renders one page at a time, and documents
// render side by side once the process's first render has come out, but for those that paint in ICC-based
// colour spaces, which render one at a time among themselves. A process's exit waits for the renders under
// way, and a render asked for once it has begun gives nothing.
class PDFDocument {
  public:
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    static constexpr std::uint64_t maximumFileSize = 50ull * 1024 * 1024;

    // Null when the URL is not a file URL or the file is not a PDF this class opens (see above).
    static std::shared_ptr<const PDFDocument> open(const URL& url);
    // The same from bytes in memory (an attachment's content).
    static std::shared_ptr<const PDFDocument> make(std::span<const std::uint8_t> bytes);

    ~PDFDocument();
    PDFDocument(const PDFDocument&) = delete;
    PDFDocument& operator=(const PDFDocument&) = delete;

    int pageCount() const { return pageCount_; }
    // In points (1/72 inch), the page's crop box as shown (rotation applied); none for an index out of range.
    std::optional<Size> pageSize(int index) const;
    // The page on a white ground, `scale` pixels per point, as an image of that scale (so its size in points
    // is the page's). Null for an index out of range, a scale that is not positive, a page that would pass
    // the image limits, or a page Poppler fails to render.
    std::shared_ptr<const Image> renderPage(int index, double scale = 1) const;
    // Whether the file may paint in an ICC-based colour space (see PDFColourProfiles.h): its renders then
    // take the process's turn for them.
    bool usesColourProfiles() const { return colourProfiles_; }

  private:
    PDFDocument(std::unique_ptr<poppler::document> document, bool colourProfiles);
    static std::shared_ptr<const PDFDocument> adopt(poppler::document* document, bool colourProfiles);

    mutable std::mutex mutex_;
    std::unique_ptr<poppler::document> document_;
    int pageCount_ = 0;
    bool colourProfiles_ = false;
};

} // namespace zorvane
