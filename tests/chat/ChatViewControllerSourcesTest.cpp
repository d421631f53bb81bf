/*
 * Tests how the chat screen's attachment sources behave: the option sheet, the camera and
 * photo-library permission paths, the settings alert, and the pictures, photos and documents each
 * source adds to the pending lists. The fixture installs fake picker, camera-permission and
 * photo-library backends before each test body runs. It also starts the screen with manual
 * workers, so encoding waits until the test runs the workers, usually through settle. Each test
 * opens the screen through openWithObserver, which records every file preview the screen announces
 * into previews. Tests then compare previews and the screen's filesNames and fileUploadArrayList
 * against what each source should add.
 */
#include "ChatScreenFixture.h"

#include "composer/ImagePicker.h"
#include "platform/foundation/Base64.h"
#include "platform/media/CameraAuthorization.h"
#include "platform/media/Image.h"
#include "platform/media/ItemProvider.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/runloop/ManualExecutor.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/FakePickerBackend.h"
#include "platform/ui/FolderPickerBackend.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoPickerViewController.h"

#include "platform/media/GeneratedImages.h"

#include <fstream>

namespace zorvane {
namespace {

using Source = ImagePickerController::SourceType;
using CameraStatus = CameraAuthorization::Status;
using LibraryStatus = PhotoLibrary::AuthorizationStatus;

class ChatSourcesTest : public testing::ChatScreenTest {
  protected:
    // With manual workers, queued background work runs only on env.workers().runAll(), so a test
    // can observe state before encoding finishes, as the camera test does right after the picker
    // closes.
    ChatSourcesTest() : ChatScreenTest({.manualWorkers = true}) {}

    // The base SetUp runs first and the fakes are installed afterwards, so every test body starts
    // with these fakes in place; a test may still swap the picker backend before calling open().
    void SetUp() override {
        ChatScreenTest::SetUp();
        PickerBackend::install(pickers);
        CameraAuthorization::install(camera);
        env.usePhotoLibrary(library);
    }

    // The hook appends every preview description, so tests can count previews as well as read
    // them; a source that adds files without a preview leaves previews unchanged.
    ChatViewController& openWithObserver() {
        auto& chat = open();
        chat.willPresentSelectedFilePreview = [this](const ChatViewController::SelectedFileDescription& single) {
            previews.push_back(single);
        };
        return chat;
    }
    // Lets transitions, answers and workers run until nothing is left (bounded).
    void settle() {
        // Each round runs every queued worker job and then moves the clock by 1. A chain of up to
        // ten worker-then-main-loop hops therefore completes, while anything needing more rounds
        // stays pending.
        for (int round = 0; round < 10; ++round) {
            env.workers().runAll();
            env.advance(1);
        }
    }
    // A null result means either that nothing is presented or that the presented controller has
    // another type, so the same call both finds a controller and checks its type.
    template <class Controller> std::shared_ptr<Controller> presented() {
        return std::dynamic_pointer_cast<Controller>(screen->presentedViewController());
    }
    std::vector<std::string> actionTitles(const AlertController& alert) const {
        std::vector<std::string> titles;
        // An action without a title appears as an empty string, which keeps the list the same
        // length as actions().
        for (const auto& action : alert.actions()) titles.push_back(action->title().value_or(""));
        return titles;
    }
    // A button of the input bar, found by its title.
    std::shared_ptr<Button> barButton(const std::string& title) const {
        // Depth-first walk with an explicit stack from the root view; the last subview pushed is
        // examined first. It returns the first Button whose title for state 0 matches, or nullptr
        // if none does.
        std::vector<std::shared_ptr<View>> views{screen->view()};
        while (!views.empty()) {
            auto view = views.back();
            views.pop_back();
            if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->title(0) == title) return button;
            for (const auto& sub : view->subviews()) views.push_back(sub);
        }
        return nullptr;
    }
    // A failed ASSERT here returns only from this helper; the calling test still records the
    // failure and goes on.
    void expectSettingsAlert() {
        auto alert = presented<AlertController>();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(alert->attributedTitle());
        EXPECT_EQ(alert->attributedTitle()->string(), "Oooooops!");
    }

    // Each test gets a new fixture, so these fakes and previews start fresh every time.
    std::shared_ptr<FakePickerBackend> pickers = std::make_shared<FakePickerBackend>();
    std::shared_ptr<FakeCameraAuthorization> camera = std::make_shared<FakeCameraAuthorization>();
    std::shared_ptr<FakePhotoLibrary> library = std::make_shared<FakePhotoLibrary>();
    std::vector<ChatViewController::SelectedFileDescription> previews;
};

TEST_F(ChatSourcesTest, TheAttachmentButtonsSheetOffersDocumentsPhotosAndCamera) {
    auto& chat = openWithObserver();
    // The attachment button is found by its title string in the input bar.
    auto attach = barButton("\xF0\x9F\x93\x8E");
    ASSERT_TRUE(attach);
    attach->sendActions(Control::touchUpInside);
    env.advance(1);
    auto sheet = presented<AlertController>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), AlertController::Style::actionSheet);
    EXPECT_EQ(sheet->alertTitle(), "Choose option");
    EXPECT_EQ(sheet->message(), "What would you like to upload?");
    // The order of the four actions is checked. Only the first and last styles are checked:
    // "Documents" is standard and "Cancel" is cancel.
    EXPECT_EQ(actionTitles(*sheet), (std::vector<std::string>{"Documents", "Photos", "Camera", "Cancel"}));
    EXPECT_EQ(sheet->actions()[0]->style(), AlertAction::Style::standard);
    EXPECT_EQ(sheet->actions()[3]->style(), AlertAction::Style::cancel);

    // Each action leads to its source once the sheet is gone; "Cancel" to nothing.
    struct Case {
        std::string action;
        std::function<bool()> shows;
    };
    // The camera is never made available in this test, so the "Camera" action ends on the
    // "Warning" alert, as in the unavailable case of the camera test below.
    const Case cases[] = {
        {"Documents", [&] { return presented<DocumentPickerViewController>() != nullptr; }},
        {"Photos", [&] { return presented<PhotoPickerViewController>() != nullptr; }},
        {"Camera", [&] { auto a = presented<AlertController>(); return a && a->alertTitle() == "Warning"; }},
        {"Cancel", [&] { return chat.presentedViewController() == nullptr; }},
    };
    // One pending attachment is added before the loop, so each pass can check that opening a
    // source leaves exactly one entry in both lists.
    chat.addPendingAttachment(makePendingAttachment({.fileName = "kept.txt", .base64 = "eA=="}, "K", "CONV"));
    for (const auto& c : cases) {
        // Any controller left by the previous pass is dismissed without animation, and the clock
        // moves so the dismissal finishes before the sheet opens again.
        if (auto shown = chat.presentedViewController()) chat.dismiss(false);
        env.advance(1);
        chat.openSheet();
        env.advance(1);
        // tap returns false when no action has that title; the action name is streamed into the
        // failure message.
        ASSERT_TRUE(presented<AlertController>()->tap(c.action)) << c.action;
        env.advance(1);
        EXPECT_TRUE(c.shows()) << c.action;
        EXPECT_EQ(chat.filesNames.size(), 1u) << c.action; // opening a source keeps what is pending
        EXPECT_EQ(chat.fileUploadArrayList.size(), 1u) << c.action;
    }
    EXPECT_TRUE(previews.empty());
}

TEST_F(ChatSourcesTest, TheCameraIsOpenedByItsOwnPermissionNotThePhotoLibrarys) {
    enum class Shows { warning, settings, camera, nothing };
    struct Case {
        bool available;
        CameraStatus status;
        bool grants;
        Shows shows;
    };
    // An unavailable camera gives the warning whatever the status. For notDetermined, the
    // request's answer decides: true gives the picker, false gives nothing. Denied and restricted
    // give the settings alert without asking.
    const Case cases[] = {
        {false, CameraStatus::authorized, true, Shows::warning},
        {true, CameraStatus::authorized, true, Shows::camera},
        {true, CameraStatus::notDetermined, true, Shows::camera},
        {true, CameraStatus::notDetermined, false, Shows::nothing},
        {true, CameraStatus::denied, true, Shows::settings},
        {true, CameraStatus::restricted, true, Shows::settings},
    };
    auto& chat = openWithObserver();
    // The photo library's permission plays no part.
    library->setAuthorizationStatus(LibraryStatus::denied);
    for (const auto& c : cases) {
        // Two statuses appear twice in the table, so the trace names the status but not which row
        // of the table failed.
        SCOPED_TRACE(static_cast<int>(c.status));
        if (chat.presentedViewController()) chat.dismiss(false);
        env.advance(1);
        pickers->setAvailable(Source::camera, c.available);
        camera->setAuthorizationStatus(c.status);
        camera->setAnswerOnRequest(c.grants);
        chat.openCamera();
        // A notDetermined status needs the request's answer and then the presentation, which takes
        // more than one clock step, so settle is used instead of a single advance.
        settle();
        switch (c.shows) {
        case Shows::warning: {
            auto alert = presented<AlertController>();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(), "Warning");
            EXPECT_EQ(alert->message(), "You don't have camera");
            EXPECT_EQ(actionTitles(*alert), std::vector<std::string>{"OK"});
            break;
        }
        case Shows::settings: expectSettingsAlert(); break;
        case Shows::camera: {
            auto picker = presented<ImagePickerController>();
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->sourceType(), Source::camera);
            EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{"public.image"});
            EXPECT_FALSE(picker->allowsEditing());
            EXPECT_EQ(picker->navigationBarTintColor(), Color::black());
            break;
        }
        case Shows::nothing: EXPECT_FALSE(chat.presentedViewController()); break;
        }
    }
    EXPECT_EQ(library->authorizationRequests(), 0);
}

TEST_F(ChatSourcesTest, TheLibraryPictureFollowsThePhotoLibrarysPermission) {
    enum class Shows { settings, picker, nothing };
    struct Case {
        LibraryStatus status;
        LibraryStatus answer;
        bool albumAvailable;
        Shows shows;
    };
    // The cases are worked through here. Already authorized with the album unavailable gives
    // nothing. notDetermined answered authorized gives the picker even with the album unavailable.
    // notDetermined answered limited gives nothing. A current limited status gives the settings
    // alert, like denied and restricted.
    const Case cases[] = {
        {LibraryStatus::authorized, LibraryStatus::authorized, true, Shows::picker},
        {LibraryStatus::authorized, LibraryStatus::authorized, false, Shows::nothing},
        {LibraryStatus::notDetermined, LibraryStatus::authorized, false, Shows::picker},
        {LibraryStatus::notDetermined, LibraryStatus::limited, true, Shows::nothing},
        {LibraryStatus::limited, LibraryStatus::limited, true, Shows::settings},
        {LibraryStatus::denied, LibraryStatus::denied, true, Shows::settings},
        {LibraryStatus::restricted, LibraryStatus::restricted, true, Shows::settings},
    };
    auto& chat = openWithObserver();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        if (chat.presentedViewController()) chat.dismiss(false);
        env.advance(1);
        library->setAuthorizationStatus(c.status);
        library->setAnswerOnRequest(c.answer);
        // Availability is set for savedPhotosAlbum, while a picker that is shown is expected to
        // use photoLibrary as its source.
        pickers->setAvailable(Source::savedPhotosAlbum, c.albumAvailable);
        chat.handlepickPicture();
        settle();
        if (c.shows == Shows::settings) expectSettingsAlert();
        if (c.shows == Shows::picker) {
            auto picker = presented<ImagePickerController>();
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->sourceType(), Source::photoLibrary);
        }
        if (c.shows == Shows::nothing) EXPECT_FALSE(chat.presentedViewController());
    }
}

TEST_F(ChatSourcesTest, TheSettingsAlertOffersTheSystemSettings) {
    auto& chat = openWithObserver();
    chat.goToSetting();
    env.advance(1);
    auto alert = presented<AlertController>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->preferredStyle(), AlertController::Style::alert);
    ASSERT_TRUE(alert->attributedTitle() && alert->attributedMessage());
    // attributesAt(0) reads the attributes of the first character only, so a run starting later in
    // the title is not checked.
    const auto title = alert->attributedTitle()->attributesAt(0);
    EXPECT_EQ(title.font->pointSize(), 18);
    EXPECT_EQ(title.font->weight(), Font::Weight::heavy);
    EXPECT_EQ(title.foregroundColor, Color::red());
    EXPECT_EQ(alert->attributedMessage()->string(),
              "To use this App press Go To settings and enabled access to Pohto Gallery... Check read and write "
              "option and relaunch the App!");
    const auto message = alert->attributedMessage()->attributesAt(0);
    EXPECT_EQ(message.font->pointSize(), 14);
    EXPECT_EQ(message.foregroundColor, Color::white());
    EXPECT_EQ(alert->contentView()->backgroundColor(), Color::white(0.0, 0.2));
    EXPECT_EQ(actionTitles(*alert), (std::vector<std::string>{"Go To setting", "Cancel"}));
    EXPECT_EQ(alert->actions()[1]->style(), AlertAction::Style::destructive);

    // "Cancel" opens no URL. Tapping dismisses the alert, so it is requested again before the "Go
    // To setting" tap.
    ASSERT_TRUE(alert->tap("Cancel"));
    env.advance(1);
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    chat.goToSetting();
    env.advance(1);
    ASSERT_TRUE(presented<AlertController>()->tap("Go To setting"));
    env.advance(1);
    // Exactly one URL, the settings URL, is opened by the single "Go To setting" tap.
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{Application::openSettingsURLString});
}

TEST_F(ChatSourcesTest, ACameraPictureIsEncodedOffTheMainLoopAndPreviewedOnce) {
    auto& chat = openWithObserver();
    pickers->setAvailable(Source::camera, true);
    camera->setAuthorizationStatus(CameraStatus::authorized);
    // The fake backend answers the next image picker with a 32 by 24 gradient image reported as
    // public.image.
    pickers->answerImagePicker(ImagePickerInfo{std::nullopt, std::nullopt, "public.image", testing::gradientImage(32, 24)});
    chat.btnCameramage(chat);
    env.advance(1); // shown, answered, dismissed
    EXPECT_FALSE(chat.presentedViewController());
    EXPECT_TRUE(chat.filesNames.empty()); // the encoding waits for a worker
    settle();

    ASSERT_EQ(chat.filesNames.size(), 1u);
    ASSERT_EQ(chat.fileUploadArrayList.size(), 1u);
    const auto& entry = chat.filesNames[0];
    const auto& item = chat.fileUploadArrayList[0];
    // The two lists are paired by temp chat id, and the pending entry carries the same file name
    // as the upload item.
    EXPECT_EQ(entry.tempChatId, item.tempChatID);
    EXPECT_EQ(item.contentType, "image/jpeg");
    EXPECT_TRUE(item.fileName->ends_with(".jpg")) << *item.fileName;
    EXPECT_EQ(entry.fileName, item.fileName);
    EXPECT_EQ(item.conversationUId, chat.conversationUuID);
    // The file field holds base64 text, so decoding it back to an image and reading width 32 shows
    // the picture came through whole.
    auto decoded = Image::decode(*Base64::decode(*item.file));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 32u);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].fileName, *item.fileName);
    EXPECT_EQ(previews[0].fileType, "image/jpeg");
    // Camera pictures are previewed with an empty size, while documents carry a size such as "15
    // bytes".
    EXPECT_EQ(previews[0].fileSize, "");
    EXPECT_EQ(previews[0].fileUri, *item.file);

    // A second picture is added beside the first; a cancelled one adds and shows nothing.
    chat.openCamera();
    // The answer set earlier is still given by the fake, so this second camera pick adds a second
    // entry and a second preview.
    settle();
    EXPECT_EQ(chat.filesNames.size(), 2u);
    EXPECT_EQ(previews.size(), 2u);
    // A null answer stands for a picker closed without a picture.
    pickers->answerImagePicker(std::nullopt);
    chat.openCamera();
    settle();
    EXPECT_FALSE(chat.presentedViewController());
    EXPECT_EQ(chat.filesNames.size(), 2u);
    EXPECT_EQ(previews.size(), 2u);
}

TEST_F(ChatSourcesTest, PhotosReplaceThePendingFilesInSelectionOrder) {
    auto& chat = openWithObserver();
    std::vector<std::shared_ptr<FakeItemProvider>> providers;
    std::vector<PhotoPickerResult> results;
    // Widths 10, 20 and 30 at height 8 make each photo identifiable after the base64 round trip.
    for (std::uint32_t width : {10u, 20u, 30u}) {
        providers.push_back(std::make_shared<FakeItemProvider>(testing::gradientImage(width, 8)));
        results.push_back({providers.back(), std::nullopt});
    }
    pickers->answerPhotoPicker(results);
    chat.showMultipleImagePicker();
    env.advance(1);
    // The providers complete in reverse order, yet the entries below are checked in selection
    // order. That shows order follows the results list, not completion order.
    for (auto it = providers.rbegin(); it != providers.rend(); ++it) ASSERT_TRUE((*it)->complete());
    settle();

    ASSERT_EQ(chat.filesNames.size(), 3u);
    ASSERT_EQ(chat.fileUploadArrayList.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chat.filesNames[i].tempChatId, chat.fileUploadArrayList[i].tempChatID);
        // The index maps to width as 10 times (i + 1): 0 gives 10, 1 gives 20, 2 gives 30.
        EXPECT_EQ(Image::decode(*Base64::decode(*chat.fileUploadArrayList[i].file))->pixelWidth(), 10u * (i + 1));
        EXPECT_EQ(chat.fileUploadArrayList[i].conversationUId, chat.conversationUuID);
    }
    // The whole batch yields a single preview, with an empty file name.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].fileName, "");

    // A photo pick closed without a choice changes nothing and shows nothing.
    pickers->answerPhotoPicker({});
    chat.showMultipleImagePicker();
    settle();
    EXPECT_EQ(chat.filesNames.size(), 3u);
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_FALSE(chat.presentedViewController());
}

TEST_F(ChatSourcesTest, DocumentsFromTheDefaultPickerArePreviewedByTheLastFileRead) {
    testing::ScratchDirectory folder;
    // "notes" is 5 bytes, and "%PDF-1.4 report" is 15 bytes, which is where the expected "15
    // bytes" comes from.
    std::ofstream(folder.file("a-notes.txt"), std::ios::binary) << "notes";
    std::ofstream(folder.file("b-report.pdf"), std::ios::binary) << "%PDF-1.4 report";
    // The folder backend replaces the fake before the screen opens, so the document picker lists
    // the two files just written.
    PickerBackend::install(std::make_shared<FolderPickerBackend>(folder.path()));
    auto& chat = openWithObserver();

    chat.openDocumentPicker();
    env.advance(1);
    auto picker = presented<DocumentPickerViewController>();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->items().size(), 2u);
    ASSERT_TRUE(picker->select(0));
    ASSERT_TRUE(picker->select(1));
    picker->finish();
    settle();
    EXPECT_FALSE(chat.presentedViewController());
    ASSERT_EQ(chat.filesNames.size(), 2u);
    ASSERT_EQ(previews.size(), 1u);
    // Both files are added, but the one preview describes the last one read, b-report.pdf, the
    // second item selected.
    EXPECT_EQ(previews[0].fileName, "b-report.pdf");
    EXPECT_EQ(previews[0].fileType, "application/pdf");
    EXPECT_EQ(previews[0].fileSize, "15 bytes");
    // fileUri holds the base64 of the file's contents rather than a path.
    EXPECT_EQ(previews[0].fileUri, Base64::encode(std::string_view("%PDF-1.4 report")));

    // Cancelled, or nothing readable: no preview and nothing added.
    for (bool cancels : {true, false}) {
        // The lists are emptied so each pass checks, from zero, that nothing is added.
        chat.filesNames.clear();
        chat.fileUploadArrayList.clear();
        chat.openDocumentPicker();
        env.advance(1);
        auto next = presented<DocumentPickerViewController>();
        ASSERT_TRUE(next);
        if (cancels)
            next->cancel();
        else
            next->deliver({URL::fileURL(folder.file("missing.txt"))});
        settle();
        EXPECT_FALSE(chat.presentedViewController()) << cancels;
        EXPECT_TRUE(chat.filesNames.empty()) << cancels;
        // The count stays at the one preview from the successful pick above.
        EXPECT_EQ(previews.size(), 1u) << cancels;
    }
}

} // namespace
} // namespace zorvane
