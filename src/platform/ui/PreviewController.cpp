/*
 * Reads the data source's current item and shows it as a PDF view, as an image view, or as its
 * name and size. reloadData bumps a generation counter and reads the file through load on a
 * background queue. It posts the result to the main loop, which drops any result whose generation
 * is no longer current. A picture is not decoded during the read: decodeInTurn waits for a turn of
 * the decode budget, decodes on the decode executor, and shrinks the image to the shown pixel
 * size. It shows the image only if the controller is still presented and the request still
 * current.
 */
#include "platform/ui/PreviewController.h"

#include "platform/foundation/FileManager.h"
#include "platform/media/DecodeTurns.h"
#include "platform/media/Image.h"
#include "platform/media/PDFDocument.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Executor.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PDFView.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zorvane {

// The result of one read, passed from the worker to the main loop; fields are filled only as far
// as reading got, and kind stays file otherwise.
struct PreviewController::Loaded {
    std::optional<URL> item;
    ItemKind kind = ItemKind::file;
    std::string name;
    std::optional<std::uint64_t> size;
    std::shared_ptr<const PDFDocument> pdf;
    std::shared_ptr<const Image> image;
    // A file whose header reads as a picture's: decoded in its turn of the decode budget, which needs
    // `pictureBytes` of it, not with the reading.
    std::optional<Bytes> picture;
    std::uint64_t pictureBytes = 0;
};

namespace {

constexpr double margin = 16;
constexpr double labelHeight = 24;

// Kept at the size it is shown: as many pixels as fit `width` x `height` (the content's, in pixels), no more.
std::shared_ptr<const Image> fitted(std::shared_ptr<const Image> image, double width, double height) {
    if (!image || image->isEmpty()) return image;
    const double fit = std::min(width / image->pixelWidth(), height / image->pixelHeight());
    // Whole pixels inside the content: the copy covers them, so the side that fits exactly comes out whole
    // and the other is rounded up.
    auto pixels = [fit](std::uint32_t side) {
        // With the default 390x844 screen at scale 3, the content is 1170x2412 pixels. A 4000x3000
        // image gives fit = min(0.2925, 0.804) = 0.2925, so 4000 becomes 1170 (the epsilon keeps
        // it from falling to 1169) and 3000 becomes floor(877.5) = 877. No side goes below 1.
        return static_cast<std::uint32_t>(std::max(1.0, std::floor(side * fit + 1e-6)));
    };
    return DecodeTurns::downscaledToCover(image, pixels(image->pixelWidth()), pixels(image->pixelHeight()));
}

} // namespace

std::string PreviewController::sizeText(std::uint64_t bytes) {
    // Below 1 KB the exact count is shown, so 1023 gives "1023 bytes".
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The loop stops at TB, so larger sizes stay in TB. For example, 3 * 1024^3 is divided by 1024
    // twice after the first division and reads "3.0 GB".
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

void PreviewController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    const double width = root->bounds().width();
    titleLabel_ = std::make_shared<Label>(Rect{margin, margin, width - 2 * margin, labelHeight});
    titleLabel_->setTextAlignment(TextAlignment::center);
    detailLabel_ = std::make_shared<Label>(Rect{margin, margin + labelHeight, width - 2 * margin, labelHeight});
    detailLabel_->setTextAlignment(TextAlignment::center);
    root->addSubview(titleLabel_);
    root->addSubview(detailLabel_);
    setView(root);
}

void PreviewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Reloads only while kind is none: on the first appearance, or after a reload that found no
    // items. An item that is loading or on show is kept.
    if (kind_ == ItemKind::none) reloadData();
}

void PreviewController::setCurrentPreviewItemIndex(int index) {
    currentIndex_ = index;
    reloadData();
}

void PreviewController::reloadData() {
    // Forces loadView first, so the labels exist before setText below.
    view();
    auto source = dataSource();
    count_ = source ? std::max(0, source->numberOfPreviewItems(*this)) : 0;
    // Index 5 with 3 items becomes 2; with no items it becomes 0.
    currentIndex_ = std::clamp(currentIndex_, 0, std::max(0, count_ - 1));
    item_ = source && count_ > 0 ? source->previewItem(*this, currentIndex_) : std::nullopt;
    clearContent();
    // Bumping the generation makes any read or decode still running for an earlier request come to
    // nothing. This happens even when there are no items.
    const std::uint64_t generation = ++generation_;
    if (count_ == 0) {
        kind_ = ItemKind::none;
        return;
    }
    kind_ = ItemKind::loading;
    title_ = source && item_ ? source->previewItemTitle(*this, currentIndex_) : std::nullopt;
    titleLabel_->setText(title_ ? *title_ : item_ ? item_->lastPathComponent() : std::string());
    // Reading and decoding stay off the main loop; only the newest request is shown.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // The size is taken here, so the worker reads no view state.
    const Size shown = contentRect().size;
    DispatchQueue::global(DispatchQueue::Qos::userInitiated)
        .async([weakSelf, generation, item = item_, shown] {
            // Loaded is held by shared_ptr so that the posted task and decodeInTurn can both keep
            // it.
            auto loaded = std::make_shared<Loaded>(load(item));
            MainLoop::shared().post([weakSelf, generation, loaded, shown] {
                auto self = std::static_pointer_cast<PreviewController>(weakSelf.lock());
                // Drops the result if the controller is gone or a newer request has started.
                if (!self || self->generation_ != generation) return;
                // A PDF, a non-file URL or an unreadable file is shown at once; only a picture
                // waits for a decode turn.
                if (!loaded->picture) return self->show(std::move(*loaded));
                self->decodeInTurn(generation, loaded, shown);
            });
        });
}

void PreviewController::decodeInTurn(std::uint64_t generation, std::shared_ptr<Loaded> loaded, Size shown) {
    // The picture's decode size is the amount of budget that is asked for.
    const auto needed = loaded->pictureBytes;
    const double scale = Screen::main().scale();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto current = [weakSelf, generation] {
        auto self = std::static_pointer_cast<PreviewController>(weakSelf.lock());
        // Shown for this request still: a viewer dismissed (also by a log-out's close) decodes nothing more.
        const bool shown = self && self->presentingViewController() && !self->isBeingDismissed();
        return shown && self->generation_ == generation ? self : nullptr;
    };
    // The third callable reports whether this request is still wanted, using the same check that
    // guards showing.
    DecodeTurns::take(
        needed,
        [current, loaded, shown, scale](DecodeTurns::Turn turn) {
            Executor::decodes().execute([current, loaded, shown, scale, turn] {
                // exchange moves the encoded bytes out and empties picture, so they live only for
                // the decode call. The target is the shown size in pixels: 390x804 points at scale
                // 3 is 1170x2412.
                auto image = fitted(Image::decode(*std::exchange(loaded->picture, std::nullopt)),
                                    shown.width * scale, shown.height * scale);
                // A failed decode leaves kind file and image null, so show falls back to name and
                // size.
                if ((loaded->image = std::move(image))) loaded->kind = ItemKind::image;
                MainLoop::shared().post([current, loaded] {
                    // Checked again on the main loop, because a dismissal or a newer request may
                    // have come during the decode.
                    if (auto self = current()) self->show(std::move(*loaded));
                });
            });
        },
        [current] { return current() != nullptr; }, [] {});
}

// Starts 40 points down, below the title row, and takes the full width and the rest of the height,
// never negative: a height of 844 leaves 804.
Rect PreviewController::contentRect() {
    const Rect bounds = view()->bounds();
    return Rect{0, margin + labelHeight, bounds.width(),
                std::max(0.0, bounds.height() - margin - labelHeight)};
}

// Static and free of controller state, which lets it run on the worker.
PreviewController::Loaded PreviewController::load(std::optional<URL> item) {
    Loaded loaded;
    loaded.item = item;
    if (!item) return loaded;
    loaded.name = item->lastPathComponent();
    // A non-file URL keeps only its name: kind file, with no size.
    if (!item->isFileURL()) return loaded;
    auto& files = FileManager::defaultManager();
    const std::filesystem::path path = item->path();
    auto attributes = files.attributesOfItem(path);
    // Directories, devices and pipes are named, never read.
    if (!attributes || !attributes->size) return loaded;
    loaded.size = attributes->size;
    // An empty file, or one above maximumPreviewSize, keeps its size but is not read, so it is
    // shown by name and size.
    if (*attributes->size == 0 || *attributes->size > maximumPreviewSize) return loaded;
    auto bytes = files.contents(path);
    if (!bytes) return loaded;
    // PDF parsing is tried first. Bytes that are not a PDF are checked for a picture header, and
    // neither leaves kind file.
    if ((loaded.pdf = PDFDocument::make(*bytes))) {
        loaded.kind = ItemKind::pdf;
    } else if (const auto needed = Image::decodeBytesNeeded(*bytes)) {
        loaded.pictureBytes = *needed;
        loaded.picture = std::move(bytes);
    }
    return loaded;
}

// Removes both content views and the size text; the title label keeps its text.
void PreviewController::clearContent() {
    if (pdfView_) pdfView_->removeFromSuperview();
    if (imageView_) imageView_->removeFromSuperview();
    pdfView_.reset();
    imageView_.reset();
    detailLabel_->setText(std::nullopt);
}

void PreviewController::show(Loaded loaded) {
    // Cleared again because this runs later on the main loop, after reloadData's own clear.
    clearContent();
    kind_ = loaded.kind;
    titleLabel_->setText(title_ ? *title_ : loaded.name);
    const Rect content = contentRect();
    switch (loaded.kind) {
    case ItemKind::pdf:
        pdfView_ = std::make_shared<PDFView>(content);
        pdfView_->setAutoresizingMask(View::flexibleWidth | View::flexibleHeight);
        pdfView_->setAutoScales(true);
        pdfView_->setDocument(std::move(loaded.pdf));
        view()->addSubview(pdfView_);
        break;
    case ItemKind::image:
        imageView_ = std::make_shared<ImageView>(std::move(loaded.image));
        imageView_->setFrame(content);
        imageView_->setContentMode(View::ContentMode::scaleAspectFit);
        imageView_->setAutoresizingMask(View::flexibleWidth | View::flexibleHeight);
        view()->addSubview(imageView_);
        break;
    default:
        // Covers file and any other kind. The size line appears only when load got the size from
        // the file's attributes.
        if (loaded.size) detailLabel_->setText(sizeText(*loaded.size));
        break;
    }
}

} // namespace zorvane
