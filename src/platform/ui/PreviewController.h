#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

class Image;
class ImageView;
class Label;
class PDFDocument;
class PDFView;
class PreviewController;

// Where a preview's items come from (held weakly).
class PreviewControllerDataSource {
  public:
    virtual ~PreviewControllerDataSource() = default;
    virtual int numberOfPreviewItems(PreviewController& controller) = 0;
    // A file URL; anything else is shown as an item that cannot be previewed.
    virtual std::optional<URL> previewItem(PreviewController& controller, int index) = 0;
    // The title shown for the item; none shows the file's name.
    virtual std::optional<std::string> previewItemTitle(PreviewController&, int) { return std::nullopt; }
};

// A modal screen that shows one file of its data source at a time: a PDF's pages (Poppler), an image
// (the image codecs), and any other file as its name and size. It only displays: it never runs a file
// and never hands one to another program. Files are read on a worker, a picture is decoded in its turn of
// the decode budget (`DecodeTurns`) and kept at the size it is shown, and both are shown on the main loop;
// a file that is not what its content claims (a broken or hostile PDF, a damaged image) is shown by its
// name and size like any other file.
class PreviewController : public ViewController {
    ZORVANE_OBJECT(PreviewController)
  public:
    enum class ItemKind { none, loading, pdf, image, file };

    // Larger files are shown by name and size without being read.
    static constexpr std::uint64_t maximumPreviewSize = 50ull * 1024 * 1024;

    std::shared_ptr<PreviewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PreviewControllerDataSource> dataSource) { dataSource_ = std::move(dataSource); }

    int currentPreviewItemIndex() const { return currentIndex_; }
    // Shows another item (clamped to the data source's items).
    void setCurrentPreviewItemIndex(int index);
    // Asks the data source again and shows the current item.
    void reloadData();

    // What is on show.
    ItemKind currentItemKind() const { return kind_; }
    const std::optional<URL>& currentPreviewItem() const { return item_; }
    int numberOfItems() const { return count_; }
    // The item's title, else the file's name (every kind), and, for a file shown as such, its size ("2.0 KB").
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Label> detailLabel() const { return detailLabel_; }
    // Present only while their kind is on show.
    std::shared_ptr<PDFView> pdfView() const { return pdfView_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    // "512 bytes", "1.5 KB", "2.0 MB", "1.1 GB".
    static std::string sizeText(std::uint64_t bytes);

    void loadView() override;
    void viewWillAppear(bool animated) override;

  private:
    struct Loaded;
    static Loaded load(std::optional<URL> item);
    // Decodes a picture read for request `generation` in its turn of the decode budget, at the size `shown`
    // (points) fits on the screen, and shows it unless a newer request or the dismissal came first.
    void decodeInTurn(std::uint64_t generation, std::shared_ptr<Loaded> loaded, Size shown);
    Rect contentRect();
    void show(Loaded loaded);
    void clearContent();

    std::weak_ptr<PreviewControllerDataSource> dataSource_;
    int currentIndex_ = 0;
    int count_ = 0;
    std::optional<URL> item_;
    std::optional<std::string> title_;
    ItemKind kind_ = ItemKind::none;
    std::uint64_t generation_ = 0;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> detailLabel_;
    std::shared_ptr<PDFView> pdfView_;
    std::shared_ptr<ImageView> imageView_;
};

} // namespace zorvane
