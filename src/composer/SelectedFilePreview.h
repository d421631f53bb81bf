#pragma once

#include "composer/FileDataClass.h"
#include "composer/SendUpdateSelectedFiles.h"
#include "entry/CustomerSession.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Button;
class CollectionView;
class Image;
class ImageView;
class Label;
class PageControl;
class TextView;
class View;

// The screen on which the customer looks at what was just picked, one file per page with page dots, types
// a caption for each file and sends them or goes back. Made from the scene "SelectedFilePreview" of the
// storyboard "MainChat"; the presenter fills the fields below before the view loads.
//
// Send dismisses the screen and, once the dismissal is over, hands the files with their captions to the
// delegate, stores the caption in view under "messageStr" and posts "CalledAfterSelectedPreviewSend"; Back
// dismisses and posts "CalledAfterSelectedPreviewUnSend". The screen edits only the captions of its
// files, never which files there are or their order.
class SelectedFilePreview : public ViewController,
                            public CollectionViewDataSource,
                            public CollectionViewDelegateFlowLayout,
                            public TextViewDelegate {
    ZORVANE_OBJECT(SelectedFilePreview)
  public:
    static constexpr std::string_view sceneIdentifier = "SelectedFilePreview";

    SelectedFilePreview();

    // Told of the edited files on Send. Held strongly: the presenter hands in something that does not
    // hold this screen.
    std::shared_ptr<SendUpdateSelectedFiles> delegate;
    // The file whose caption the caption view edits; -1 until a page has been shown.
    std::int64_t currentIndex = -1;
    // The one picked file, where the source describes one: its content type, base64 content, name and
    // size text.
    std::string fileType;
    SharedText fileUri;
    std::string fileName;
    std::string fileSize;
    // The picked files in page order; each caption goes into its file's `message`.
    std::vector<FileDataClass> filesNames;
    // The customer session the files were picked in. Once it has ended the preview takes no taps (Send stores
    // no caption and posts nothing) and its pages write nothing: they are the customer's who left.
    std::shared_ptr<const CustomerSession> session = CustomerSession::current();

    std::weak_ptr<TextView> tvMessage;
    std::weak_ptr<View> mainViewLayoutTyping;
    std::weak_ptr<CollectionView> multiImageCV;
    std::weak_ptr<PageControl> multiImagePC;
    std::weak_ptr<ImageView> imageViewPreview;
    std::weak_ptr<View> uiViewFileMain;
    std::weak_ptr<ImageView> ivFileIcon;
    std::weak_ptr<Label> lblFileName;
    std::weak_ptr<Label> lblFileSize;
    std::weak_ptr<Button> btnBack;

    // The content types shown as pictures, exactly as written (the comparison is case-sensitive).
    static bool isImageType(std::string_view type);
    // The icon name of the single-file panel for a content type outside the image kinds; none for a type
    // the screen does not know.
    static std::optional<std::string_view> fileIconName(std::string_view type);

    void viewDidLoad() override;
    // The three page cells' nibs from the library's bundle, each under its own name.
    void registerCV();
    // An image of the library's bundle; null when it has none of that name.
    static std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named);
    static std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named, std::string_view ofType);
    static void setCardView(View& view);
    // Puts the picture whose strict base64 text is `base64` in the single-image view, decoded on a worker in
    // its turn of the decode budget at the size a page shows it, and shown when it comes back; text that does
    // not decode leaves it as it was. Nothing is decoded once the preview's customer has logged out.
    void loadImage(const SharedText& base64);
    // The page in view: the one under the centre of the pager's visible area, else the first visible one.
    std::optional<IndexPath> getVisibleIndexPath() const;
    static bool fileExists(const std::filesystem::path& path);

    // The scene's actions "btnSend:" and "btnBack:" (the Back button's outlet has the action's name, hence
    // the method's).
    void btnSend(UIObject& sender);
    void btnBackTapped(UIObject& sender);

    void centerCollectionViewContent();
    void centerCollectionView(const IndexPath& indexPath, bool animated);
    void centerCell(int index);

    // Pager.
    int numberOfItems(CollectionView&, int section) override;
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath& indexPath) override;
    void willDisplay(CollectionView&, CollectionViewCell&, const IndexPath& indexPath) override;
    Size sizeForItem(CollectionView& collectionView, const FlowLayout&, const IndexPath&) override;
    double minimumLineSpacing(CollectionView&, const FlowLayout&, int) override { return 10; }
    double minimumInteritemSpacing(CollectionView&, const FlowLayout&, int) override { return 2; }
    EdgeInsets insetForSection(CollectionView&, const FlowLayout&, int) override { return {0, 5, 0, 5}; }

    // Any scroll, of the pager or of the caption view, shows the caption of the page in view.
    void scrollViewDidScroll(ScrollView&) override;
    void textViewDidChange(TextView& textView) override;
    void textViewDidEndEditing(TextView& textView) override;

  private:
    // Neither on its way out nor of a customer who has logged out.
    bool takesTaps() const;
    void storeCaption(const TextView& textView);
    void dismissThen(std::function<void(SelectedFilePreview&)> step);
    void layoutForFileType();
};

} // namespace zorvane
