/*
 * Drives the file preview screen: viewDidLoad styles the caption panel, makes the screen the
 * delegate of the pager and the caption view, registers the page nibs and sets the layout for the
 * single file's type before the first reload. The pages come from filesNames, and each cell is
 * chosen by content type. Scrolling moves currentIndex to the page in view and shows its caption,
 * and every edit writes the text back to that file's message. Send hands the files to the delegate
 * and dismisses; Back dismisses, then posts its event, and the session gates taps, decoding and
 * that event.
 */
#include "composer/SelectedFilePreview.h"

#include "client/Cache.h"
#include "composer/ComposerClassRegistration.h"
#include "composer/MultiFilesCVCell.h"
#include "composer/MultiImageCVCell.h"
#include "composer/MultiPDFCVCell.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/TextView.h"
#include "toolkit/EventBus.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zorvane {
namespace {

// Five type slots per row; a row with fewer types is padded with empty views.
struct IconRow {
    std::array<std::string_view, 5> types;
    std::string_view icon;
};

// The types each source writes, in the capitalisations they may come in.
constexpr std::array<std::string_view, 7> imageTypes{"image/JPEG", "image/jpeg", "image/PNG", "image/png",
                                                     "image/JPG",  "image/jpg",  "image/gif"};
// Rows are searched in order and the first row holding the type wins; no type appears in two rows,
// so the order does not change the result.
constexpr std::array<IconRow, 8> iconRows{{
    {{"application/pdf", "application/PDF"}, "pdf"},
    {{"application/doc", "application/docx", "application/msword",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/DOCX"},
     "doc"},
    {{"application/txt", "application/TXT"}, "txt_ic"},
    {{"application/xls", "application/XLS"}, "xls"},
    {{"application/7z", "application/7Z"}, "sevenz"},
    {{"application/zip", "application/ZIP"}, "zip"},
    {{"application/rar", "application/RAR"}, "rar"},
    {{"application/xlsx", "application/XLSX"}, "xlsx"},
}};

template <class T> void setHidden(const std::weak_ptr<T>& view, bool hidden) {
    if (auto strong = view.lock()) strong->setHidden(hidden);
}

} // namespace

SelectedFilePreview::SelectedFilePreview() {
    registerOutlet("tvMessage", tvMessage);
    registerOutlet("mainViewLayoutTyping", mainViewLayoutTyping);
    registerOutlet("multiImageCV", multiImageCV);
    registerOutlet("multiImagePC", multiImagePC);
    registerOutlet("imageViewPreview", imageViewPreview);
    registerOutlet("uiViewFileMain", uiViewFileMain);
    registerOutlet("ivFileIcon", ivFileIcon);
    registerOutlet("lblFileName", lblFileName);
    registerOutlet("lblFileSize", lblFileSize);
    registerOutlet("btnBack", btnBack);
    registerAction("btnBack:", [this](UIObject& sender) { btnBackTapped(sender); });
    registerAction("btnSend:", [this](UIObject& sender) { btnSend(sender); });
}

// Exact matches only: "image/Jpeg" or "image/GIF" are not pictures here and get the generic file
// page.
bool SelectedFilePreview::isImageType(std::string_view type) {
    return std::find(imageTypes.begin(), imageTypes.end(), type) != imageTypes.end();
}

std::optional<std::string_view> SelectedFilePreview::fileIconName(std::string_view type) {
    // Without this check an empty type would match the padding of the first row and get the "pdf"
    // icon.
    if (type.empty()) return std::nullopt;
    for (const auto& row : iconRows)
        if (std::find(row.types.begin(), row.types.end(), type) != row.types.end()) return row.icon;
    return std::nullopt;
}

// The page nibs are registered and the layout set before reloadData, so by the reload every page
// kind can be dequeued.
void SelectedFilePreview::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto panel = mainViewLayoutTyping.lock()) {
        panel->layer().setCornerRadius(20);
        setCardView(*panel);
    }
    // shared_from_this needs the screen to be owned by a shared pointer; the views get weak
    // pointers, so they do not keep the screen alive.
    auto self = std::static_pointer_cast<SelectedFilePreview>(shared_from_this());
    if (auto caption = tvMessage.lock()) caption->setDelegate(std::weak_ptr<TextViewDelegate>(self));
    if (auto pager = multiImageCV.lock()) {
        // One page per file, side by side.
        pager->collectionViewLayout()->setScrollDirection(FlowLayout::ScrollDirection::horizontal);
        pager->setDataSource(std::weak_ptr<CollectionViewDataSource>(self));
        pager->setDelegate(std::weak_ptr<CollectionViewDelegate>(self));
    }
    registerCV();
    layoutForFileType();
    if (auto pager = multiImageCV.lock()) pager->reloadData();
}

void SelectedFilePreview::layoutForFileType() {
    if (isImageType(fileType)) {
        loadImage(fileUri);
        setHidden(imageViewPreview, true);
        setHidden(multiImageCV, false);
        setHidden(uiViewFileMain, true);
        return;
    }
    // A type with an icon gets the same visibility as a picture, plus the icon, name and size
    // texts.
    const auto icon = fileIconName(fileType);
    // Any other type keeps the layout as the scene made it: the pager shows every page.
    if (!icon) return;
    setHidden(multiImageCV, false);
    setHidden(imageViewPreview, true);
    setHidden(uiViewFileMain, true);
    if (auto view = ivFileIcon.lock()) view->setImage(loadImageFromPodBundle(*icon));
    if (auto label = lblFileName.lock()) label->setText(fileName);
    if (auto label = lblFileSize.lock()) label->setText(fileSize);
}

void SelectedFilePreview::registerCV() {
    auto pager = multiImageCV.lock();
    if (!pager) return;
    registerComposerClasses();
    for (const auto name : {MultiImageCVCell::nibName, MultiPDFCVCell::nibName, MultiFilesCVCell::nibName}) {
        auto nib = Nib::load(name, Bundle::library());
        // A nib that fails to load is logged and skipped; the other page kinds are still
        // registered.
        if (!nib) {
            Log::print("Interface file not loaded: " + nib.error().message);
            continue;
        }
        pager->registerNib(std::move(nib).value(), std::string(name));
    }
}

std::shared_ptr<const Image> SelectedFilePreview::loadImageFromPodBundle(std::string_view named) {
    return Image::named(named, Bundle::library());
}

std::shared_ptr<const Image> SelectedFilePreview::loadImageFromPodBundle(std::string_view named,
                                                                         std::string_view ofType) {
    // Reads the named file with that extension from the library bundle and decodes its bytes; null
    // when the path or its contents cannot be had.
    const auto path = Bundle::library().path(named, ofType);
    if (!path) return nullptr;
    auto bytes = Bundle::library().contents(*path);
    return bytes ? Image::decode(*bytes) : nullptr;
}

void SelectedFilePreview::setCardView(View& view) {
    view.layer().setMasksToBounds(false);
    view.layer().setShadowOffset({0, 0});
    view.layer().setShadowRadius(0.7);
    view.layer().setShadowOpacity(0.3f);
}

void SelectedFilePreview::loadImage(const SharedText& base64) {
    auto self = std::static_pointer_cast<SelectedFilePreview>(shared_from_this());
    const auto shown = MultiImageCVCell::shownPixels();
    const std::string key(MultiImageCVCell::pictureKey);
    // A cached picture at the shown size is set at once and nothing is decoded.
    if (auto kept = Cache::localPicture(key, base64, shown)) {
        if (auto view = imageViewPreview.lock()) view->setImage(std::move(kept));
        return;
    }
    // After a log-out nothing new is decoded, though a cached picture is still shown above.
    if (session->hasEnded()) return;
    auto weak = std::weak_ptr<SelectedFilePreview>(self);
    Cache::decodeLocalPicture(
        key, base64, shown,
        [weak](std::shared_ptr<const Image> image) {
            // A failed decode is logged even when the screen has gone; the weak pointer keeps a
            // pending decode from holding the screen alive.
            if (!image) return Log::print("error with decodedData");
            auto screen = weak.lock();
            if (!screen) return;
            if (auto view = screen->imageViewPreview.lock()) view->setImage(std::move(image));
        },
        [weak] {
            // Reports whether the decode is still wanted: false once the screen is gone or its
            // session has ended.
            auto screen = weak.lock();
            return screen && !screen->session->hasEnded();
        });
}

std::optional<IndexPath> SelectedFilePreview::getVisibleIndexPath() const {
    auto pager = multiImageCV.lock();
    if (!pager) return std::nullopt;
    // contentOffset with the bounds size is the visible part of the content; with 10 points
    // between pages the centre can land in a gap, where indexPathForItem finds nothing and the
    // first visible item is used.
    const Rect visible{pager->contentOffset(), pager->bounds().size};
    if (auto centred = pager->indexPathForItem({visible.midX(), visible.midY()})) return centred;
    const auto items = pager->indexPathsForVisibleItems();
    if (items.empty()) return std::nullopt;
    return items.front();
}

bool SelectedFilePreview::fileExists(const std::filesystem::path& path) {
    return FileManager::defaultManager().fileExists(path);
}

bool SelectedFilePreview::takesTaps() const {
    return !isBeingDismissed() && !session->hasEnded();
}

void SelectedFilePreview::btnSend(UIObject&) {
    // A repeated tap while the preview goes does nothing.
    if (!takesTaps()) return;
    // Handed over at the tap, not once the preview has gone: when Send returns the chat holds the files (its
    // rows are stored, or recorded beside their documents' copies for a worker to store), whatever becomes of
    // the process while the preview leaves.
    if (delegate) delegate->setUpdatedSelectedFiles(filesNames);
    // The caption in view is stored for the chat screen, or an empty string when the caption view
    // is gone; the per-file captions already went with filesNames.
    auto caption = tvMessage.lock();
    UserDefaults::standard().set(caption ? caption->text() : std::string(),
                                 CustomUserDefaultChat::pendingCaptionKey);
    EventBus::shared().post("CalledAfterSelectedPreviewSend");
    dismiss(true);
}

void SelectedFilePreview::btnBackTapped(UIObject&) {
    // The events go to whichever chat screen is live: one of the next customer's must not hear them.
    if (!takesTaps()) return;
    // The event is posted only after the dismissal completes, and only if the session is still
    // live, through dismissThen.
    dismissThen([](SelectedFilePreview&) { EventBus::shared().post("CalledAfterSelectedPreviewUnSend"); });
}

void SelectedFilePreview::dismissThen(std::function<void(SelectedFilePreview&)> step) {
    // The platform refuses a second dismissal while one runs, so a repeated tap reports only once.
    auto self = std::static_pointer_cast<SelectedFilePreview>(shared_from_this());
    // self is held strongly until the step has run, and the step runs in a later main-loop pass,
    // not inside the completion itself.
    dismiss(true, [self, step = std::move(step)] {
        DispatchQueue::main().async([self, step] {
            // A log-out can land while the preview goes: the step is then the customer's who left.
            if (!self->session->hasEnded()) step(*self);
        });
    });
}

void SelectedFilePreview::centerCollectionViewContent() {
    centerCollectionView(IndexPath::forItem(0), false);
}

void SelectedFilePreview::centerCollectionView(const IndexPath& indexPath, bool animated) {
    if (auto pager = multiImageCV.lock()) pager->scrollToItem(indexPath, CollectionView::centeredHorizontally, animated);
}

void SelectedFilePreview::centerCell(int index) { centerCollectionView(IndexPath::forItem(index), true); }

int SelectedFilePreview::numberOfItems(CollectionView&, int) {
    // The count also drives the page dots, which hide for zero or one file: 3 files show three
    // dots, 1 shows none.
    const int count = static_cast<int>(filesNames.size());
    if (auto dots = multiImagePC.lock()) {
        dots->setNumberOfPages(count);
        dots->setHidden(count < 2);
    }
    return count;
}

std::shared_ptr<CollectionViewCell> SelectedFilePreview::cellForItem(CollectionView& collectionView,
                                                                     const IndexPath& indexPath) {
    // An index outside filesNames gives no cell instead of reading past the list.
    if (indexPath.item() < 0 || static_cast<std::size_t>(indexPath.item()) >= filesNames.size()) return nullptr;
    const auto& file = filesNames[static_cast<std::size_t>(indexPath.item())];
    const auto type = file.mimeType.value_or("");
    // Shared, not copied: the content can be tens of megabytes. The pages decode it off the main loop.
    const SharedText content = file.fileLocalUri.value_or(SharedText());
    if (isImageType(type)) {
        auto cell = collectionView.dequeueReusableCellAs<MultiImageCVCell>(MultiImageCVCell::nibName, indexPath);
        if (!cell) return nullptr;
        (*cell)->showImage(content, session);
        return *cell;
    }
    // Only these two spellings of the PDF type get the PDF page; any other type, known or not,
    // gets the generic page with its icon.
    if (type == "application/pdf" || type == "application/PDF") {
        auto cell = collectionView.dequeueReusableCellAs<MultiPDFCVCell>(MultiPDFCVCell::nibName, indexPath);
        if (!cell) return nullptr;
        (*cell)->displayPDFinWebView(content, session);
        return *cell;
    }
    auto cell = collectionView.dequeueReusableCellAs<MultiFilesCVCell>(MultiFilesCVCell::nibName, indexPath);
    if (!cell) return nullptr;
    if (auto view = (*cell)->imageFile.lock()) {
        // An empty icon name sets no image, so a reused cell does not keep the previous file's
        // icon.
        const auto icon = UtilsClassChat::sheard().getFileTypeIcon(type);
        // The icons are the library's own, like the single-file panel's.
        view->setImage(icon.empty() ? nullptr : loadImageFromPodBundle(icon));
    }
    if (auto label = (*cell)->labelFielSize.lock()) label->setText(file.fileSizes.value_or(""));
    if (auto label = (*cell)->labelFileName.lock()) label->setText(file.fileName.value_or(""));
    return *cell;
}

void SelectedFilePreview::willDisplay(CollectionView&, CollectionViewCell&, const IndexPath& indexPath) {
    // Set as a page is about to appear, which during a swipe can be the neighbour rather than the
    // page in view; scrollViewDidScroll sets it again from the centred page.
    currentIndex = indexPath.item();
}

Size SelectedFilePreview::sizeForItem(CollectionView& collectionView, const FlowLayout&, const IndexPath&) {
    // Each page takes the pager's whole frame, so one file fills the view at a time.
    return collectionView.frame().size;
}

void SelectedFilePreview::scrollViewDidScroll(ScrollView&) {
    const auto visible = getVisibleIndexPath();
    // Leaves the caption alone when no page is in view or the index is outside the list.
    if (!visible || visible->item() < 0 || static_cast<std::size_t>(visible->item()) >= filesNames.size()) return;
    currentIndex = visible->item();
    // Replaces the caption text with the page's stored caption, or "" when it has none; typing is
    // already in filesNames, since each change is stored as it happens.
    if (auto caption = tvMessage.lock())
        caption->setText(filesNames[static_cast<std::size_t>(currentIndex)].message.value_or(""));
    if (auto dots = multiImagePC.lock()) dots->setCurrentPage(visible->item());
}

// Every change is stored, so leaving a page does not lose the caption typed on it.
void SelectedFilePreview::textViewDidChange(TextView& textView) { storeCaption(textView); }

void SelectedFilePreview::textViewDidEndEditing(TextView& textView) { storeCaption(textView); }

void SelectedFilePreview::storeCaption(const TextView& textView) {
    // Ignored before any page has been shown (index -1) or when the index is past the list.
    if (currentIndex < 0 || static_cast<std::size_t>(currentIndex) >= filesNames.size()) return;
    filesNames[static_cast<std::size_t>(currentIndex)].message = textView.text();
}

} // namespace zorvane
