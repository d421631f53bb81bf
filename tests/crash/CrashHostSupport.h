#pragma once

// What the crash tests' host programs share: their command line, their progress lines, and a host that
// launches the widget as an application does, on a documents directory that outlives the process.
//
// Progress goes to standard output, one flushed line each, "host: " first (the widget's console lines go
// elsewhere or lack the prefix). A wait that runs out writes "gave up: WHAT" and ends the host with exit 2.

#include "chat/ChatViewController.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/runloop/MainLoop.h"
#include "platform/foundation/URL.h"
#include "platform/media/AudioRecorder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/DatabaseChat.h"
#include "store/Singleton.h"
#include "support/ViewSearch.h"
#include "widget/Kestrune.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::crashhost {

// Real seconds a step may take before the host gives up (the test's own limit is the tighter one).
inline constexpr double stepLimit = 30;

inline void progress(const std::string& line) {
    std::printf("host: %s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] inline void giveUp(const std::string& what) {
    progress("gave up: " + what);
    std::exit(2);
}

// No file of the process grows from here on, the settings file and the store among them, as on a full disk; the
// limit there was before, for the disk to have room again.
inline rlimit fillTheDisk() {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit room{};
    ::getrlimit(RLIMIT_FSIZE, &room);
    rlimit full = room;
    full.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &full);
    return room;
}

struct Options {
    std::string server;
    std::string documents;
    std::string channel;
    int count = 100;
    // A folder of the host's own, outside the widget's documents (some hosts need none).
    std::string files;
    // What a host that sends more than one kind sends ("voice" for recordings; its default otherwise).
    std::string kind;
    // The customer the host presents the chat for.
    std::string email = "crash.tester@example.test";
    // Where the host keeps its settings file; its documents folder when none is given.
    std::string settings;
    // The customer a host that presents two presents second.
    std::string next;
};

// --server URL --documents DIR --channel ID [--count N] [--files DIR] [--kind KIND] [--email ADDRESS]
// [--settings DIR] [--next ADDRESS]
inline Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--server") options.server = value;
        else if (flag == "--documents") options.documents = value;
        else if (flag == "--channel") options.channel = value;
        else if (flag == "--count") options.count = std::atoi(value.c_str());
        else if (flag == "--files") options.files = value;
        else if (flag == "--kind") options.kind = value;
        else if (flag == "--email") options.email = value;
        else if (flag == "--settings") options.settings = value;
        else if (flag == "--next") options.next = value;
    }
    if (options.server.empty() || options.documents.empty() || options.channel.empty() || options.count < 1) {
        std::fprintf(
            stderr,
            "usage: %s --server URL --documents DIR --channel ID [--count N] [--files DIR] [--kind KIND] "
            "[--email ADDRESS] [--settings DIR] [--next ADDRESS]\n",
            argv[0]);
        std::exit(64);
    }
    if (!options.server.ends_with('/')) options.server += '/';
    return options;
}

class CrashHost {
  public:
    explicit CrashHost(Options options) : options_(std::move(options)) {}
    virtual ~CrashHost() = default;

  protected:
    static MainLoop& loop() { return MainLoop::shared(); }
    static DatabaseChat& store() { return *Singleton::sharedInstance().myLocalChatDB; }

    // Runs the main loop until `done`; gives up after the step limit, saying first what is still waiting.
    void wait(const std::function<bool()>& done, const std::string& what) {
        if (loop().runUntil(done, stepLimit)) return;
        if (screen_) reportWaiting();
        giveUp(what);
    }
    virtual void reportWaiting() {}

    // What a host does at launch: its settings kept in its documents (or its settings folder), its window,
    // then the widget, presented for the customer or, `fromNotification`, for whoever the widget finds
    // stored.
    void launch(bool fromNotification = false) {
        std::filesystem::create_directories(options_.documents);
        FileManager::defaultManager().setDocumentsRoot(std::filesystem::path(options_.documents));
        const auto settings = options_.settings.empty() ? options_.documents : options_.settings;
        std::filesystem::create_directories(settings);
        UserDefaults::standard().setBackend(std::make_shared<FileDefaultsBackend>(settings));
        UtilsClassChat::sheard().setBaseUrlChat(options_.server);

        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        auto& widget = Kestrune::shared();
        widget.createDatabase();
        widget.appDidFinishLaunching();
        if (beforePresenting_) beforePresenting_();
        if (fromNotification)
            widget.presentChatViewControllerFromNotification(root_);
        else
            widget.presentKestruneVC(root_, "Crash Tester", options_.email, "", "", "device-token-crash",
                                     options_.channel);
        wait([&] { return (screen_ = widget.liveChatScreen()) && screen_->isViewLoaded(); }, "the chat screen");
    }

    // Launches, waits for the hub connection ("online"), and, with `firstPage`, for the opening as it stands once
    // the server's newest page is merged.
    void launchOnline(bool firstPage, bool fromNotification = false) {
        launch(fromNotification);
        wait([&] { return online(); }, "the hub connection");
        progress("online");
        if (!firstPage) return;
        // Answered, the page has said how many messages are older than those shown; an empty conversation on
        // the server (a kill before the first text went out) counts no pages, so their count cannot tell.
        wait([&] {
            return screen_->conversationArrayList.empty() ||
                   (screen_->olderMessagesNotShown().has_value() && !screen_->isLoading);
        }, "the first history page");
    }

    // The host's work is over: it runs on until the test kills it.
    [[noreturn]] void waitForTheKill() {
        loop().runUntil([] { return false; }, stepLimit);
        giveUp("the kill");
    }

    bool online() const {
        return screen_->chatHubConnection && screen_->chatHubConnection->state() == HubConnectionState::connected;
    }

    // The customer types the text into the composer and taps Send.
    void type(const std::string& text) {
        auto input = screen_->msgTextField.lock();
        auto send = screen_->sendButton.lock();
        if (!input || !send) giveUp("the composer");
        input->userTypes(text);
        send->simulateTap();
        loop().runUntilIdle();
    }

    // The drawn cell of row `index`, scrolled into view as a person looks for it among the newer messages, when
    // it is a cell of the customer's of that kind.
    template <class Cell> std::shared_ptr<Cell> drawnCell(std::size_t index) const {
        auto table = screen_->chatTableView.lock();
        if (!table) return nullptr;
        table->setVisibleRange(static_cast<int>(index), 1);
        return std::dynamic_pointer_cast<Cell>(table->cellForRow(IndexPath(static_cast<int>(index), 0)));
    }

    // Whether the drawn cell of row `index` shows its failure mark (not the spinner of a re-upload under way):
    // what a person taps.
    template <class Cell> bool showsFailure(std::size_t index) const {
        if (screen_->conversationArrayList[index].isFailed != true) return false;
        const auto visible = [](const auto& view) {
            auto locked = view.lock();
            return locked && !locked->isHidden();
        };
        const auto cell = drawnCell<Cell>(index);
        return cell && visible(cell->viewFailure) && visible(cell->imageFailure);
    }

    template <class Controller> std::shared_ptr<Controller> presented() const {
        auto controller = std::dynamic_pointer_cast<Controller>(screen_->presentedViewController());
        return controller && controller->isViewLoaded() && !controller->isBeingPresented() ? controller : nullptr;
    }

    // The paper-clip, the sheet's "Documents", the documents `names` chosen in the picker and the picker
    // finished: the preview's Send, once the preview shows. `stage` hears "attach", "picker", "picked" and
    // "preview" as each is reached.
    std::shared_ptr<Button> pickDocuments(const std::vector<std::string>& names,
                                          const std::function<void(std::string_view)>& stage) {
        // A preview still leaving from the last Send is waited for, as a person does.
        wait([&] { return !screen_->presentedViewController(); }, "the last preview to go");
        auto clip = testing::findButton(screen_->view(), "\xF0\x9F\x93\x8E");
        if (!clip) giveUp("the paper-clip");
        clip->simulateTap();
        stage("attach");
        std::shared_ptr<AlertController> sheet;
        wait([&] { return (sheet = presented<AlertController>()) != nullptr; }, "the attachment sheet");
        if (!sheet->tap("Documents")) giveUp("the sheet's Documents");
        std::shared_ptr<DocumentPickerViewController> picker;
        wait([&] { return (picker = presented<DocumentPickerViewController>()) != nullptr; }, "the document picker");
        stage("picker");
        const auto offered = picker->items();
        for (const auto& name : names) {
            const auto at = std::find_if(offered.begin(), offered.end(),
                                         [&](const URL& url) { return url.lastPathComponent() == name; });
            if (at == offered.end() || !picker->select(static_cast<std::size_t>(at - offered.begin())))
                giveUp("picking " + name);
        }
        picker->finish();
        stage("picked");
        std::shared_ptr<Button> send;
        wait(
            [&] {
                auto preview = presented<ViewController>();
                send = preview && preview != picker ? testing::findButton(preview->view(), "Send") : nullptr;
                return send != nullptr;
            },
            "the preview");
        stage("preview");
        return send;
    }

    // The microphone button and a recording of the capture source's tone to its end: the recording panel's
    // Send.
    std::shared_ptr<Button> recordTheTone() {
        auto microphone = testing::findButton(screen_->viewRecordButton.lock(), "\xF0\x9F\x8E\xA4");
        if (!microphone) giveUp("the microphone button");
        microphone->simulateTap();
        wait([&] { return screen_->audioRecorder != nullptr; }, "the recording to start");
        auto recorder = screen_->audioRecorder;
        wait([&] { return !recorder->isRecording(); }, "the tone to end");
        auto send = testing::findButton(screen_->recordingView.lock(), "Send");
        if (!send) giveUp("the recording panel's Send");
        return send;
    }

    // The screen's rows as they stand (newest first), one "row ..." line each made by `describe`, then "done";
    // the screen closes.
    void finish(const std::function<std::string(const ConversationsByUUID&)>& describe) {
        for (const auto& row : screen_->conversationArrayList) progress("row " + describe(row));
        progress("done");
        screen_->close();
        loop().runUntilIdle();
    }

    Options options_;
    // What the host does once the widget has launched, before the chat is presented.
    std::function<void()> beforePresenting_;
    std::shared_ptr<Window> window_ = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<ViewController> root_ = std::make_shared<ViewController>();
    std::shared_ptr<ChatViewController> screen_;
};

} // namespace zorvane::crashhost
