// The attachment commands: each taps through the screens a person would see, with the pickers answered by
// a fake back-end that hands over the files the command names, and the recorder fed by the microphone or,
// where the machine has none, a generated tone.
#include "AttachmentCommands.h"

#include "DemoHost.h"
#include "Interrupt.h"

#include "chat/ChatViewController.h"
#include "composer/SelectedFilePreview.h"
#include "platform/foundation/URL.h"
#include "platform/media/CaptureSource.h"
#include "platform/media/ItemProvider.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/FakePickerBackend.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace zorvane::demo {
namespace {

// How long each screen of an attachment's path is given to appear or go.
constexpr double screenSeconds = 10;

// The innermost controller shown over `chat`.
std::shared_ptr<ViewController> topmost(const std::shared_ptr<ChatViewController>& chat) {
    std::shared_ptr<ViewController> top;
    for (auto shown = chat->presentedViewController(); shown; shown = shown->presentedViewController()) top = shown;
    return top;
}

template <class T> std::shared_ptr<T> waitForScreen(DemoHost& host, const std::shared_ptr<ChatViewController>& chat) {
    std::shared_ptr<T> found;
    host.loop().runUntil([&] { return (found = std::dynamic_pointer_cast<T>(topmost(chat))) != nullptr; },
                         screenSeconds);
    return found;
}

// The button of `root`'s tree that sends `action` to `target` when tapped.
std::shared_ptr<Button> buttonWithAction(const std::shared_ptr<View>& root, const UIObject& target,
                                         std::string_view action) {
    if (!root) return nullptr;
    if (auto button = std::dynamic_pointer_cast<Button>(root)) {
        for (const auto& name : button->actions(&target, Control::touchUpInside))
            if (name == action) return button;
    }
    for (const auto& child : root->subviews())
        if (auto found = buttonWithAction(child, target, action)) return found;
    return nullptr;
}

bool tapButton(ViewController& controller, std::string_view action) {
    auto button = buttonWithAction(controller.view(), controller, action);
    if (!button) return false;
    button->simulateTap();
    return true;
}

// The picked files' preview: the caption typed into its message field, then its Send, until it has gone.
std::string sendFromPreview(DemoHost& host, const std::shared_ptr<ChatViewController>& chat,
                            const std::string& caption) {
    auto preview = waitForScreen<SelectedFilePreview>(host, chat);
    if (!preview) return "the preview of the picked files did not appear";
    if (auto field = preview->tvMessage.lock(); field && !caption.empty()) {
        field->userBeginsEditing();
        field->userTypes(caption);
    }
    if (!tapButton(*preview, "btnSend:")) return "the preview has no Send button";
    host.loop().runUntil([&] { return chat->presentedViewController() == nullptr; }, screenSeconds);
    return {};
}

// A picked photo's file, read as the picker's own provider reads it, keeping why it gave no picture: the
// widget only logs that, and the demo says it.
class TellingItemProvider final : public ItemProvider {
  public:
    explicit TellingItemProvider(std::filesystem::path path) : inner_(std::move(path)) {}
    bool canLoadImage() const override { return inner_.canLoadImage(); }
    void loadImage(ImageCompletion completion) override {
        inner_.loadImage([failure = failure_, completion = std::move(completion)](
                             std::shared_ptr<const Image> image, std::optional<Error> error) {
            if (error) {
                std::lock_guard lock(failure->mutex);
                failure->text = error->message;
            }
            completion(std::move(image), std::move(error));
        });
    }
    std::optional<std::string> suggestedName() const override { return inner_.suggestedName(); }
    // Why the file gave no picture; empty while it has not failed.
    std::string failure() const {
        std::lock_guard lock(failure_->mutex);
        return failure_->text;
    }

  private:
    struct Failure {
        mutable std::mutex mutex;
        std::string text;
    };
    FileItemProvider inner_;
    std::shared_ptr<Failure> failure_ = std::make_shared<Failure>();
};

// Taps the attachment button, then `option` of its sheet, with `backend` answering the picker that follows;
// the wait for the preview ends early once `failed` says that it will not come.
std::string pickThroughSheet(
    DemoHost& host, const std::shared_ptr<ChatViewController>& chat,
    std::shared_ptr<FakePickerBackend> backend, std::string_view option,
    const std::function<bool()>& failed = [] { return false; }) {
    if (chat->presentedViewController()) return "close what is shown over the chat first";
    const auto previous = PickerBackend::install(backend);
    std::string problem;
    if (!tapButton(*chat, "btnAttachFile:")) problem = "the chat has no attachment button";
    auto sheet = problem.empty() ? waitForScreen<AlertController>(host, chat) : nullptr;
    if (problem.empty() && !sheet) problem = "the attachment sheet did not appear";
    if (sheet && !sheet->tap(option)) problem = "the sheet has no \"" + std::string(option) + "\"";
    if (problem.empty()) {
        // The picker answers once it has appeared; the preview follows.
        host.loop().runUntil(
            [&] {
                return std::dynamic_pointer_cast<SelectedFilePreview>(topmost(chat)) != nullptr || failed();
            },
            screenSeconds);
    }
    PickerBackend::install(previous);
    return problem;
}

std::optional<std::string> missing(const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths)
        if (!std::filesystem::is_regular_file(path)) return "no file " + path.string();
    return std::nullopt;
}

} // namespace

std::string attachDocuments(DemoHost& host, const std::vector<std::filesystem::path>& paths) {
    auto chat = host.chatScreen();
    if (!chat) return "the chat is closed (/chat opens it)";
    if (auto problem = missing(paths)) return *problem;
    std::vector<URL> urls;
    for (const auto& path : paths) urls.push_back(URL::fileURL(std::filesystem::absolute(path).string()));
    auto backend = std::make_shared<FakePickerBackend>();
    backend->answerDocumentPicker(urls);
    if (auto problem = pickThroughSheet(host, chat, backend, "Documents"); !problem.empty()) return problem;
    return sendFromPreview(host, chat, "");
}

std::string attachPhoto(DemoHost& host, const std::filesystem::path& path, const std::string& caption) {
    auto chat = host.chatScreen();
    if (!chat) return "the chat is closed (/chat opens it)";
    if (auto problem = missing({path})) return *problem;
    auto backend = std::make_shared<FakePickerBackend>();
    auto provider = std::make_shared<TellingItemProvider>(std::filesystem::absolute(path));
    backend->answerPhotoPicker({PhotoPickerResult{provider, path.filename().string()}});
    const auto failed = [&] { return !provider->failure().empty(); };
    if (auto problem = pickThroughSheet(host, chat, backend, "Photos", failed); !problem.empty())
        return problem;
    if (failed()) {
        // The widget leaves the file out, and the picker goes.
        host.loop().runUntil([&] { return chat->presentedViewController() == nullptr; }, screenSeconds);
        return "the photo was not attached: " + provider->failure();
    }
    return sendFromPreview(host, chat, caption);
}

std::string recordVoiceMessage(DemoHost& host, double seconds, const std::function<void()>& progress) {
    auto chat = host.chatScreen();
    if (!chat) return "the chat is closed (/chat opens it)";
    // Without a microphone the recorder hears a tone as long as the recording.
    CaptureSource::Factory previous;
    bool toneInstalled = false;
    if (auto microphone = CaptureSource::make(); !microphone || !microphone->open(12000, 1)) {
        previous = CaptureSource::installFactory([seconds] { return std::make_shared<ToneCaptureSource>(seconds); });
        toneInstalled = true;
    } else {
        microphone->close();
    }
    std::string problem;
    const auto panelShown = [&] {
        auto panel = chat->recordingView.lock();
        return panel && !panel->isHidden();
    };
    if (!tapButton(*chat, "actionShowAudioView:")) problem = "the chat has no microphone button";
    else if (!host.loop().runUntil(panelShown, screenSeconds)) problem = "the recording did not start";
    if (problem.empty()) {
        for (double left = seconds; left > 0 && !interruptRequested(); left -= 1) {
            if (progress) progress();
            host.loop().runUntil([] { return interruptRequested(); }, std::min(left, 1.0));
        }
        // Ctrl-C ends the demo: the recording is thrown away with the panel's delete, not sent.
        if (interruptRequested()) {
            if (!tapButton(*chat, "actionDeleteTapped:")) problem = "the recording panel has no delete button";
        } else if (!tapButton(*chat, "actionSendAudio:")) {
            problem = "the recording panel has no Send button";
        }
    }
    if (toneInstalled) CaptureSource::installFactory(previous);
    return problem;
}

} // namespace zorvane::demo
