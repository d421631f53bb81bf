#pragma once

#include "platform/ui/ScrollView.h"

#include <map>
#include <memory>
#include <vector>

namespace zorvane {

class Image;
class ImageView;
class PDFDocument;

// Shows a PDF document's pages one below the other (or side by side), each page an image view. Pages are
// laid out at once from their sizes; a page's picture is rendered (Poppler, at the screen's scale) on a
// worker when the page comes into the visible bounds, set on the main loop, and kept. With `autoScales` the pages fit the view's width (or height,
// horizontally); without, they keep their size in points. A new document replaces the old one's pages.
class PDFView : public ScrollView {
    ZORVANE_OBJECT(PDFView)
  public:
    enum class DisplayMode { singlePage, singlePageContinuous, twoUp, twoUpContinuous };
    enum class DisplayDirection { vertical, horizontal };

    // Space between pages, in points.
    static constexpr double pageSpacing = 8;

    PDFView();
    explicit PDFView(Rect frame) : PDFView() { setFrame(frame); }

    std::shared_ptr<const PDFDocument> document() const { return document_; }
    void setDocument(std::shared_ptr<const PDFDocument> document);

    DisplayMode displayMode() const { return displayMode_; }
    void setDisplayMode(DisplayMode mode);
    DisplayDirection displayDirection() const { return displayDirection_; }
    void setDisplayDirection(DisplayDirection direction);
    bool autoScales() const { return autoScales_; }
    void setAutoScales(bool autoScales);
    // Points of the view per point of the page.
    double scaleFactor() const { return scaleFactor_; }

    // One image view per page of the document, in page order (empty without a document).
    const std::vector<std::shared_ptr<ImageView>>& pageViews() const { return pageViews_; }
    // The page's picture, rendered now (on the calling thread) if it was not yet; null out of range or when
    // the page fails to render.
    std::shared_ptr<const Image> pageImage(int index);

    void setFrame(Rect frame) override;
    void setBounds(Rect bounds) override;
    void layoutSubviews() override;

  private:
    void rebuildPages();
    void layoutPages();
    void renderVisiblePages();
    double renderScale() const;

    std::shared_ptr<const PDFDocument> document_;
    DisplayMode displayMode_ = DisplayMode::singlePageContinuous;
    DisplayDirection displayDirection_ = DisplayDirection::vertical;
    bool autoScales_ = false;
    double scaleFactor_ = 1;
    std::vector<std::shared_ptr<ImageView>> pageViews_;
    std::vector<Size> pageSizes_;
    // Pages asked of a worker already (each is asked once).
    std::vector<bool> rendering_;
    bool laying_ = false;
};

} // namespace zorvane
