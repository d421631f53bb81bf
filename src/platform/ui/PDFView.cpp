/*
 * Lays PDF pages out as image views in a scroll view and fills in their pictures lazily.
 * `setDocument` rebuilds one image view and one page size per page. Every setter that affects
 * layout then runs `layoutPages`, which picks a scale, places the pages in lines of one or two and
 * sets the content size, then calls `renderVisiblePages`. That method queues a worker render for
 * each page whose frame meets the bounds and that has neither an image nor a pending request; the
 * result is set on the main loop only if the same document is still shown.
 */
#include "platform/ui/PDFView.h"

#include "platform/media/Image.h"
#include "platform/media/PDFDocument.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace zorvane {

PDFView::PDFView() {
    registerProperty<bool>("autoScales", [this] { return autoScales(); }, [this](bool v) { setAutoScales(v); });
}

void PDFView::setDocument(std::shared_ptr<const PDFDocument> document) {
    assertMainThread();
    // Setting the same document again keeps the rendered pages instead of rebuilding them.
    if (document == document_) return;
    document_ = std::move(document);
    rebuildPages();
}

void PDFView::setDisplayMode(DisplayMode mode) {
    displayMode_ = mode;
    layoutPages();
}

void PDFView::setDisplayDirection(DisplayDirection direction) {
    displayDirection_ = direction;
    layoutPages();
}

void PDFView::setAutoScales(bool autoScales) {
    autoScales_ = autoScales;
    layoutPages();
}

void PDFView::setFrame(Rect frame) {
    // Only a change of size alters the fitting scale; a moved frame needs no new layout.
    const bool resized = frame.size != this->frame().size;
    ScrollView::setFrame(frame);
    if (resized) layoutPages();
}

void PDFView::setBounds(Rect bounds) {
    ScrollView::setBounds(bounds);
    // Scrolling brings other pages into view.
    if (!laying_) renderVisiblePages();
}

void PDFView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutPages();
}

void PDFView::rebuildPages() {
    for (auto& page : pageViews_) page->removeFromSuperview();
    pageViews_.clear();
    pageSizes_.clear();
    if (document_) {
        for (int i = 0; i < document_->pageCount(); ++i) {
            auto page = std::make_shared<ImageView>();
            addSubview(page);
            pageViews_.push_back(std::move(page));
            // A page whose size cannot be read gets a zero size, so it takes no room but keeps its
            // index.
            auto size = document_->pageSize(i).value_or(PDFDocument::Size{});
            pageSizes_.push_back(Size{size.width, size.height});
        }
    }
    // Fresh flags, one per new page; requests made for the old document no longer count.
    rendering_.assign(pageViews_.size(), false);
    // Scrolls back to the start so the new document opens at its first page.
    setContentOffset({0, 0});
    layoutPages();
}

void PDFView::layoutPages() {
    // Setting frames and the content size below may lead back here through `setBounds` or
    // `layoutSubviews`; the flag makes a nested call return at once.
    if (laying_) return;
    laying_ = true;
    const bool vertical = displayDirection_ == DisplayDirection::vertical;
    // The two-up modes pair pages on each line; the other modes place one page per line.
    const int perLine = displayMode_ == DisplayMode::twoUp || displayMode_ == DisplayMode::twoUpContinuous ? 2 : 1;
    // The widest (or tallest) line of pages decides the scale that fits the view.
    double across = 0;
    const std::vector<Size>& sizes = pageSizes_;
    // Example: vertical, two-up, pages 600 and 400 wide give a line of 600 + 8 + 400 = 1008; in a
    // view 504 wide the scale is 0.5.
    for (std::size_t i = 0; i < sizes.size(); i += perLine) {
        double line = 0;
        for (std::size_t j = i; j < std::min(sizes.size(), i + perLine); ++j)
            line += (vertical ? sizes[j].width : sizes[j].height) + (j > i ? pageSpacing : 0);
        across = std::max(across, line);
    }
    const double room = vertical ? bounds().width() : bounds().height();
    // Without autoscaling, or with no pages or no room, the pages keep their size in points (scale
    // 1).
    scaleFactor_ = autoScales_ && across > 0 && room > 0 ? room / across : 1;

    double along = 0;
    double contentAcross = 0;
    for (std::size_t i = 0; i < sizes.size(); i += perLine) {
        double lineAlong = 0;
        double offsetAcross = 0;
        for (std::size_t j = i; j < std::min(sizes.size(), i + perLine); ++j) {
            const double w = sizes[j].width * scaleFactor_, h = sizes[j].height * scaleFactor_;
            pageViews_[j]->setFrame(vertical ? Rect{offsetAcross, along, w, h} : Rect{along, offsetAcross, w, h});
            offsetAcross += (vertical ? w : h) + pageSpacing;
            lineAlong = std::max(lineAlong, vertical ? h : w);
        }
        // `offsetAcross` ends with one spacing past the last page of the line, which is taken back
        // here.
        contentAcross = std::max(contentAcross, offsetAcross - pageSpacing);
        along += lineAlong + pageSpacing;
    }
    // Removes the spacing after the last line; with no pages the content stays 0 long.
    along = std::max(0.0, along - pageSpacing);
    setContentSize(vertical ? Size{contentAcross, along} : Size{along, contentAcross});
    laying_ = false;
    renderVisiblePages();
}

// Pixels per page point: the fitting scale times the screen's scale, for example 0.5 × 2 = 1.
double PDFView::renderScale() const { return scaleFactor_ * Screen::main().scale(); }

namespace {

// Sharp on the screen; a page too large for that is rendered at its size on the view instead.
std::shared_ptr<const Image> render(const PDFDocument& document, int index, double screenScale, double viewScale) {
    // When rendering at the screen's scale gives no image, it is tried again at the view's scale
    // alone.
    auto image = document.renderPage(index, screenScale);
    return image ? image : document.renderPage(index, viewScale);
}

} // namespace

std::shared_ptr<const Image> PDFView::pageImage(int index) {
    // Out of range or without a document, nothing is rendered.
    if (!document_ || index < 0 || index >= static_cast<int>(pageViews_.size())) return nullptr;
    auto& view = *pageViews_[static_cast<std::size_t>(index)];
    // Renders on this thread only when no image is set yet; a worker's result that arrives later
    // then leaves this image in place.
    if (!view.image()) view.setImage(render(*document_, index, renderScale(), scaleFactor_));
    return view.image();
}

void PDFView::renderVisiblePages() {
    const Rect visible = bounds();
    // An empty visible rect (a view with no size yet) or no document queues nothing.
    if (visible.isEmpty() || !document_) return;
    // A weak reference lets the view be destroyed while a render is still running.
    std::weak_ptr<View> weakSelf = weak_from_this();
    for (std::size_t i = 0; i < pageViews_.size(); ++i) {
        if (pageViews_[i]->image() || rendering_[i] || !pageViews_[i]->frame().intersects(visible)) continue;
        rendering_[i] = true;
        // Rendering stays off the main loop: a heavy page never holds the screen up.
        DispatchQueue::global(DispatchQueue::Qos::userInitiated)
            .async([weakSelf, document = document_, index = static_cast<int>(i), screenScale = renderScale(),
                    viewScale = scaleFactor_] {
                auto image = render(*document, index, screenScale, viewScale);
                MainLoop::shared().post([weakSelf, document, index, image = std::move(image)] {
                    auto self = std::static_pointer_cast<PDFView>(weakSelf.lock());
                    // A page of a document no longer on show is dropped.
                    if (!self || self->document_ != document) return;
                    // A page that failed is not asked for again.
                    auto& page = *self->pageViews_[static_cast<std::size_t>(index)];
                    // An image already set, for example by `pageImage`, is kept.
                    if (!page.image()) page.setImage(image);
                });
            });
    }
}

} // namespace zorvane
