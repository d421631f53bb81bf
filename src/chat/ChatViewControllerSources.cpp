// Where attachments come from: the attachment sheet, the camera and the photo library through the image
// picker, the multi-image picker's hand-over, and the settings alert when a permission is missing.
#include "chat/ChatViewController.h"

#include "composer/ImagePicker.h"
#include "composer/PhotoAttachment.h"
#include "entry/UtilsClassChat.h"
#include "platform/media/CameraAuthorization.h"
#include "platform/foundation/UUID.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/View.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace zorvane {

// Hands the pickers' answers to the screen, which need not be a picker delegate itself.
class AttachmentSourcesDelegate final : public ImagePickerControllerDelegate, public ImagePickerDelegate {
  public:
    // The screen is held weakly, so this delegate never keeps a closed chat alive; once the screen
    // is gone, every picker answer is dropped without effect.
    explicit AttachmentSourcesDelegate(std::weak_ptr<ChatViewController> screen) : screen_(std::move(screen)) {}

    void imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) override {
        if (auto screen = screen_.lock()) screen->imagePickerController(picker, info);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override {
        if (auto screen = screen_.lock()) screen->imagePickerControllerDidCancel(picker);
    }
    // The multi-image picker's hand-over is passed through unchanged, as three parallel lists, to
    // the screen's didSelectImages.
    void didSelectImages(const std::vector<std::shared_ptr<const Image>>& images,
                         const std::vector<FileDataClass>& withFileData,
                         const std::vector<UploadFilesDataModel>& fileUploadArrayList) override {
        if (auto screen = screen_.lock()) screen->didSelectImages(images, withFileData, fileUploadArrayList);
    }

  private:
    std::weak_ptr<ChatViewController> screen_;
};

namespace {

// Runs `step` on the screen, if it is still there and open.
template <class Step> auto onScreen(std::weak_ptr<ChatViewController> weak, Step step) {
    // The returned callable takes and ignores any arguments, so the same wrapper fits an alert
    // action's handler and a no-argument dispatch block; the step sees a live, open screen or does
    // not run at all.
    return [weak = std::move(weak), step = std::move(step)](auto&&...) {
        auto screen = weak.lock();
        if (screen && !screen->isClosed()) step(*screen);
    };
}

} // namespace

// imagePicker starts as a bare picker with no delegate; openCamera and handlepickPicture replace
// it with a configured one before any permission check presents it.
void ChatViewController::registerSourcesActions() {
    imagePicker = std::make_shared<ImagePickerController>();
    registerAction("btnAttachFile:", [this](UIObject& sender) { btnAttachFile(sender); });
    registerAction("btnCameramage:", [this](UIObject& sender) { btnCameramage(sender); });
}

void ChatViewController::makeImagePickerMulti() {
    // One AttachmentSourcesDelegate is made lazily and shared by the multi-image picker, the
    // camera and the library, so each of them reports to the same weak handle.
    if (!sourcesDelegate_) sourcesDelegate_ = std::make_shared<AttachmentSourcesDelegate>(weakSelf());
    // The picker asks for identifiers through this callable: the screen's own generateUuID while
    // it lives, a fresh random UUID string once it has gone.
    imagePickerMulti = std::make_shared<ImagePicker>(weakSelf(), sourcesDelegate_, [weak = weakSelf()] {
        auto screen = weak.lock();
        return screen ? screen->generateUuID() : UUID::make().uuidString();
    });
}

void ChatViewController::btnAttachFile(UIObject&) { openSheet(); }

void ChatViewController::openSheet() {
    // The sheet is not shown at all on a closed screen or while refusesComposing() holds, so none
    // of its three sources can be reached then.
    if (closed_ || refusesComposing()) return;
    auto sheet = std::make_shared<AlertController>("Choose option", "What would you like to upload?",
                                                   AlertController::Style::actionSheet);
    const auto weak = weakSelf();
    sheet->addAction({"Documents", AlertAction::Style::standard,
                      onScreen(weak, [](ChatViewController& screen) { screen.openDocumentPicker(); })});
    sheet->addAction({"Photos", AlertAction::Style::standard,
                      onScreen(weak, [](ChatViewController& screen) { screen.showMultipleImagePicker(); })});
    sheet->addAction({"Camera", AlertAction::Style::standard,
                      onScreen(weak, [](ChatViewController& screen) { screen.openCamera(); })});
    // Cancel carries no handler, so choosing it only dismisses the sheet.
    sheet->addAction({"Cancel", AlertAction::Style::cancel});
    present(sheet, true);
}

void ChatViewController::btnCameramage(UIObject&) { openCamera(); }

namespace {

// A picker set up for one use: a picker that has answered once answers no more.
std::shared_ptr<ImagePickerController> freshImagePicker(ImagePickerController::SourceType source,
                                                        std::weak_ptr<ImagePickerControllerDelegate> delegate) {
    // The picker is limited to still images, with editing off, so the answer's originalImage is
    // the photo as taken or stored.
    auto picker = std::make_shared<ImagePickerController>();
    picker->setDelegate(std::move(delegate));
    picker->setSourceType(source);
    picker->view()->setTintColor(Color::white());
    picker->setMediaTypes({"public.image"});
    picker->setAllowsEditing(false);
    picker->setNavigationBarTintColor(Color::black());
    return picker;
}

} // namespace

void ChatViewController::openCamera() {
    if (closed_ || refusesComposing()) return;
    // On a device with no camera, only a warning is shown; no picker is made and no permission is
    // asked.
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::camera)) {
        auto alert = std::make_shared<AlertController>("Warning", "You don't have camera", AlertController::Style::alert);
        alert->addAction({"OK", AlertAction::Style::standard});
        present(alert, true);
        return;
    }
    if (!sourcesDelegate_) sourcesDelegate_ = std::make_shared<AttachmentSourcesDelegate>(weakSelf());
    // The earlier picker in imagePicker is replaced before the permission check, which presents
    // whichever picker imagePicker holds at that moment.
    imagePicker = freshImagePicker(ImagePickerController::SourceType::camera, sourcesDelegate_);
    checkCameraPermission();
}

void ChatViewController::handlepickPicture() {
    if (closed_) return;
    if (!sourcesDelegate_) sourcesDelegate_ = std::make_shared<AttachmentSourcesDelegate>(weakSelf());
    imagePicker = freshImagePicker(ImagePickerController::SourceType::photoLibrary, sourcesDelegate_);
    checkPermission();
}

void ChatViewController::checkPermission() {
    using Status = PhotoLibrary::AuthorizationStatus;
    auto library = PhotoLibrary::shared();
    switch (library->authorizationStatus()) {
    case Status::notDetermined:
        // The picker is captured now, so the one made for this request is presented even if
        // imagePicker is replaced before the answer comes; a refusal at the prompt presents
        // nothing and shows no alert.
        library->requestAuthorization([weak = weakSelf(), picker = imagePicker](Status status) {
            auto screen = weak.lock();
            if (screen && !screen->closed_ && status == Status::authorized) screen->present(picker, true);
        });
        break;
    case Status::authorized:
        // Authorized but with no saved-photos source, nothing is presented and the customer is not
        // told.
        if (ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::savedPhotosAlbum))
            present(imagePicker, true);
        break;
    case Status::restricted:
    case Status::denied:
    // Limited access is sent to the settings alert like a refusal; the picker is not shown with a
    // partial library.
    case Status::limited:
        goToSetting();
        break;
    }
}

void ChatViewController::checkCameraPermission() {
    using Status = CameraAuthorization::Status;
    auto camera = CameraAuthorization::shared();
    switch (camera->authorizationStatus()) {
    case Status::notDetermined:
        // As with the photo library, a refusal at the first prompt presents nothing; only a
        // refusal already recorded reaches goToSetting.
        camera->requestAccess([weak = weakSelf(), picker = imagePicker](bool granted) {
            auto screen = weak.lock();
            if (screen && !screen->closed_ && granted) screen->present(picker, true);
        });
        break;
    case Status::authorized:
        present(imagePicker, true);
        break;
    case Status::restricted:
    case Status::denied:
        goToSetting();
        break;
    }
}

void ChatViewController::goToSetting() {
    if (closed_) return;
    auto alert = std::make_shared<AlertController>("", "", AlertController::Style::alert);
    // An alert with no content view keeps its default background; the results of setting the
    // attributed title and message are discarded.
    if (auto content = alert->contentView()) content->setBackgroundColor(Color::white(0.0, 0.2));
    (void)alert->setProperty(
        "attributedTitle",
        std::optional<AttributedString>(AttributedString(
            "Oooooops!", TextAttributes{.font = Font::system(18, Font::Weight::heavy), .foregroundColor = Color::red()})));
    (void)alert->setProperty(
        "attributedMessage",
        std::optional<AttributedString>(AttributedString(
            "To use this App press Go To settings and enabled access to Pohto Gallery... Check read and write "
            "option and relaunch the App!",
            TextAttributes{.font = Font::system(14, Font::Weight::regular), .foregroundColor = Color::white()})));
    // The handler uses nothing of the screen, so it works the same after the screen has closed.
    alert->addAction({"Go To setting", AlertAction::Style::standard, [](const AlertAction&) {
                          Application::shared().openSettings();
                      }});
    alert->addAction({"Cancel", AlertAction::Style::destructive});
    present(alert, true);
}

void ChatViewController::showMultipleImagePicker() {
    // Nothing happens before makeImagePickerMulti has run, since imagePickerMulti is still empty
    // then.
    if (closed_ || !imagePickerMulti) return;
    // The pending lists stay as they are: the hand-over replaces both together.
    imagePickerMulti->presentImagePicker(conversationUuID);
}

void ChatViewController::imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) {
    // A closed screen still dismisses the picker, but the photo is neither encoded nor added.
    if (closed_) return leavePicker(picker);
    std::function<void()> afterDismissal = [] {};
    // Without an original image, afterDismissal stays a no-op, and the pick only dismisses the
    // picker.
    if (auto image = info.originalImage) {
        // The name comes from the photo library now; the photo is shrunk and encoded on a decode thread in
        // its turn of the decode budget, unless the screen has closed (a log-out) before the turn came.
        afterDismissal = [weak = weakSelf(), image, ownName = UtilsClassChat::sheard().getFileName(info),
                          id = generateUuID(), conversation = conversationUuID]() mutable {
            encodeImagePickerPhotoInTurn(
                std::move(image), ownName, std::nullopt,
                [weak] {
                    auto screen = weak.lock();
                    return screen && !screen->isClosed();
                },
                [weak, id, conversation](std::optional<PickedFile> file, std::shared_ptr<const Image>) {
                    // A missing file (encoding failed, or the screen closed before its turn) adds
                    // nothing and shows no preview.
                    if (!file) return;
                    // The wrapper is called at once, so capturing file, id and conversation by
                    // reference is bounded by this call.
                    onScreen(weak, [&file, &id, &conversation](ChatViewController& screen) {
                        screen.addPendingAttachment(makePendingAttachment(*file, id, conversation));
                        screen.presentPickedFiles(
                            SelectedFileDescription{file->mimeType, file->fileName, "", file->base64});
                    })();
                });
        };
    }
    // A picker no longer presented has no dismissal to wait for, so the follow-up runs
    // immediately.
    if (picker.presentingViewController())
        picker.dismiss(true, std::move(afterDismissal));
    else
        afterDismissal();
}

// The isBeingDismissed check keeps a picker that is already leaving from being dismissed a second
// time.
void ChatViewController::leavePicker(ViewController& picker) {
    // A pick answered on a closed screen is taken by no one; the picker goes all the same.
    if (picker.presentingViewController() && !picker.isBeingDismissed()) picker.dismiss(true);
}

void ChatViewController::imagePickerControllerDidCancel(ImagePickerController& picker) {
    if (picker.presentingViewController()) picker.dismiss(true);
}

// The images themselves are not used; only the file data and upload items are kept.
void ChatViewController::didSelectImages(const std::vector<std::shared_ptr<const Image>>&,
                                         const std::vector<FileDataClass>& withFileData,
                                         const std::vector<UploadFilesDataModel>& uploadItems) {
    if (closed_) return;
    // Only entries with their own upload item are taken, so the two lists stay in step.
    std::vector<FileDataClass> entries;
    std::vector<UploadFilesDataModel> items;
    for (const auto& entry : withFileData) {
        auto item = std::find_if(uploadItems.begin(), uploadItems.end(), [&](const UploadFilesDataModel& candidate) {
            // An upload item without a tempChatID never matches. With duplicate ids, the first
            // item found is paired: entries A, B and A against items A and B give entries [A, B,
            // A] and items [A, B, A].
            return candidate.tempChatID && candidate.tempChatID == entry.tempChatId;
        });
        if (item == uploadItems.end()) continue;
        entries.push_back(entry);
        items.push_back(*item);
    }
    // When nothing pairs, the earlier filesNames and fileUploadArrayList are kept and no preview
    // opens.
    if (entries.empty()) return;
    filesNames = std::move(entries);
    fileUploadArrayList = std::move(items);
    // The preview opens later on the main queue, with an empty single-file description, and only
    // if the screen is still open by then.
    DispatchQueue::main().async(onScreen(weakSelf(), [](ChatViewController& screen) { screen.presentPickedFiles({}); }));
}

void ChatViewController::presentPickedFiles(const SelectedFileDescription& single) {
    // A preview with no files in filesNames is never presented, so a single-file description alone
    // is not enough to open one.
    if (filesNames.empty()) return;
    // willPresentSelectedFilePreview is optional and is called first, with the same description
    // the preview gets.
    if (willPresentSelectedFilePreview) willPresentSelectedFilePreview(single);
    presentSelectedFilePreview(single);
}

double ChatViewController::getFolderSize(const std::string& url) const {
    struct stat attributes {};
    // A path that cannot be stat'ed counts as size 0 rather than as an error.
    if (::stat(url.c_str(), &attributes) != 0) return 0;
    // The size is in decimal megabytes: 2,500,000 bytes gives 2.5.
    return static_cast<double>(attributes.st_size) / 1000000.0;
}

} // namespace zorvane
