#include "platform/ui/PDFView.h"

#include "platform/media/Image.h"
#include "platform/media/PDFDocument.h"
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
    if (document_) {
        for (int i = 0; i < document_->pageCount(); ++i) {
            auto page = std::make_shared<ImageView>();
            addSubview(page);
            pageViews_.push_back(std::move(page));
        }
    }
    setContentOffset({0, 0});
    layoutPages();
}

void PDFView::layoutPages() {
    if (laying_) return;
    laying_ = true;
    const bool vertical = displayDirection_ == DisplayDirection::vertical;
    const int perLine = displayMode_ == DisplayMode::twoUp || displayMode_ == DisplayMode::twoUpContinuous ? 2 : 1;
    // The widest (or tallest) line of pages decides the scale that fits the view.
    double across = 0;
    std::vector<Size> sizes;
    for (int i = 0; document_ && i < document_->pageCount(); ++i) {
        auto size = document_->pageSize(i).value_or(PDFDocument::Size{});
        sizes.push_back(Size{size.width, size.height});
    }
    for (std::size_t i = 0; i < sizes.size(); i += perLine) {
        double line = 0;
        for (std::size_t j = i; j < std::min(sizes.size(), i + perLine); ++j)
            line += (vertical ? sizes[j].width : sizes[j].height) + (j > i ? pageSpacing : 0);
        across = std::max(across, line);
    }
    const double room = vertical ? bounds().width() : bounds().height();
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
        contentAcross = std::max(contentAcross, offsetAcross - pageSpacing);
        along += lineAlong + pageSpacing;
    }
    along = std::max(0.0, along - pageSpacing);
    setContentSize(vertical ? Size{contentAcross, along} : Size{along, contentAcross});
    laying_ = false;
    renderVisiblePages();
}

std::shared_ptr<const Image> PDFView::pageImage(int index) {
    if (!document_ || index < 0 || index >= static_cast<int>(pageViews_.size())) return nullptr;
    auto& view = *pageViews_[static_cast<std::size_t>(index)];
    if (!view.image()) {
        // Sharp on the screen; a page too large for that is rendered at its size on the view instead.
        const double scale = scaleFactor_ * Screen::main().scale();
        auto image = document_->renderPage(index, scale);
        if (!image) image = document_->renderPage(index, scaleFactor_);
        view.setImage(std::move(image));
    }
    return view.image();
}

void PDFView::renderVisiblePages() {
    const Rect visible = bounds();
    if (visible.isEmpty()) return;
    for (std::size_t i = 0; i < pageViews_.size(); ++i)
        if (pageViews_[i]->frame().intersects(visible)) pageImage(static_cast<int>(i));
}

} // namespace zorvane
