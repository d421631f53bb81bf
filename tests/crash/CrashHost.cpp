// A host application that embeds the widget and writes "Message 1" .. "Message <count>" through the
// composer, for the crash test that kills it at any moment and starts it again. Each start decides from
// the widget's own state what is left to write: a text the widget has stored (as a row or in its unsent
// queue) was accepted and is never typed again; a text typed but not stored before the kill is typed again.
//
//   zorvane_crash_host --server URL --documents DIR --channel ID [--count N]
//
// Progress goes to standard output, one flushed line each, "host: " first (the widget's console lines go
// elsewhere or lack the prefix): "started next=N", "online", "typed N", "acked N", at the end one "row ID
// TEXT" per row the screen shows (newest first) and "done". Exit 0 after "done"; 2 when a wait ran out.

#include "chat/ChatViewController.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/DatabaseChat.h"
#include "store/Singleton.h"
#include "widget/Kestrune.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

using namespace zorvane;

namespace {

constexpr std::string_view textPrefix = "Message ";
// Real seconds a step may take before the host gives up (the test's own limit is the tighter one).
constexpr double stepLimit = 30;

void progress(const std::string& line) {
    std::printf("host: %s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void giveUp(const std::string& what) {
    progress("gave up: " + what);
    std::exit(2);
}

std::string textOf(int n) { return std::string(textPrefix) + std::to_string(n); }

// The number of one of the host's texts; none for any other text.
std::optional<int> numberOf(const std::optional<std::string>& text) {
    if (!text || !text->starts_with(textPrefix)) return std::nullopt;
    int n = 0;
    const auto* begin = text->data() + textPrefix.size();
    const auto* end = text->data() + text->size();
    auto [next, error] = std::from_chars(begin, end, n);
    if (error != std::errc() || next != end) return std::nullopt;
    return n;
}

struct Options {
    std::string server;
    std::string documents;
    std::string channel;
    int count = 100;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--server") options.server = value;
        else if (flag == "--documents") options.documents = value;
        else if (flag == "--channel") options.channel = value;
        else if (flag == "--count") options.count = std::atoi(value.c_str());
    }
    if (options.server.empty() || options.documents.empty() || options.channel.empty() || options.count < 1) {
        std::fprintf(stderr, "usage: %s --server URL --documents DIR --channel ID [--count N]\n", argv[0]);
        std::exit(64);
    }
    if (!options.server.ends_with('/')) options.server += '/';
    return options;
}

class Host {
  public:
    explicit Host(Options options) : options_(std::move(options)) {}

    int run() {
        launch();
        int next = firstUntyped();
        progress("started next=" + std::to_string(next));
        wait([&] { return online(); }, "the hub connection");
        progress("online");
        while (next <= options_.count) {
            // A few texts at a time, without waiting in between, so that several are under way at a kill.
            const int burstEnd = std::min(options_.count, next + next % 3);
            for (; next <= burstEnd; ++next) {
                type(textOf(next));
                progress("typed " + std::to_string(next));
            }
            wait([&] { return acknowledgedUpTo(next - 1); }, "acknowledgement of " + std::to_string(next - 1));
            progress("acked " + std::to_string(next - 1));
        }
        // What an earlier run left queued goes out with this run's connection.
        wait([&] { return acknowledgedUpTo(options_.count) && store().getAllUnSendNewChats().empty(); },
             "the queue to empty");
        for (const auto& row : screen_->conversationArrayList)
            progress("row " + std::to_string(row.id) + " " + row.content.value_or(""));
        progress("done");
        screen_->close();
        loop().runUntilIdle();
        return EXIT_SUCCESS;
    }

  private:
    static MainLoop& loop() { return MainLoop::shared(); }
    static DatabaseChat& store() { return *Singleton::sharedInstance().myLocalChatDB; }

    void wait(const std::function<bool()>& done, const std::string& what) {
        if (loop().runUntil(done, stepLimit)) return;
        // What is still waiting, for the report.
        if (screen_) {
            for (const auto& row : screen_->conversationArrayList)
                if (row.id == 0) progress("unacknowledged row: " + row.content.value_or(""));
            for (const auto& queued : store().getAllUnSendNewChats())
                progress("queued: " + queued.message.value_or(""));
        }
        giveUp(what);
    }

    // What a host does at launch: its settings kept in its documents, its window, then the widget.
    void launch() {
        std::filesystem::create_directories(options_.documents);
        FileManager::defaultManager().setDocumentsRoot(std::filesystem::path(options_.documents));
        UserDefaults::standard().setBackend(std::make_shared<FileDefaultsBackend>(options_.documents));
        UtilsClassChat::sheard().setBaseUrlChat(options_.server);

        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        auto& widget = Kestrune::shared();
        widget.createDatabase();
        widget.appDidFinishLaunching();
        widget.presentKestruneVC(root_, "Crash Tester", "crash.tester@example.test", "", "", "device-token-crash",
                                 options_.channel);
        wait([&] { return (screen_ = widget.liveChatScreen()) && screen_->isViewLoaded(); }, "the chat screen");
    }

    // The first text the widget has not accepted: it holds every accepted text as a row on its screen
    // (loaded from its store) or in its unsent queue.
    int firstUntyped() {
        int highest = 0;
        for (const auto& row : screen_->conversationArrayList) highest = std::max(highest, numberOf(row.content).value_or(0));
        for (const auto& queued : store().getAllUnSendNewChats())
            highest = std::max(highest, numberOf(queued.message).value_or(0));
        return highest + 1;
    }

    bool online() const {
        return screen_->chatHubConnection && screen_->chatHubConnection->state() == HubConnectionState::connected;
    }

    // Every text up to `n` is on the screen with the server's id.
    bool acknowledgedUpTo(int n) const {
        std::set<int> acknowledged;
        for (const auto& row : screen_->conversationArrayList) {
            const auto number = numberOf(row.content);
            if (number && row.id != 0) acknowledged.insert(*number);
        }
        for (int i = 1; i <= n; ++i)
            if (!acknowledged.count(i)) return false;
        return true;
    }

    // The customer types the text and taps Send.
    void type(const std::string& text) {
        auto input = screen_->msgTextField.lock();
        auto send = screen_->sendButton.lock();
        if (!input || !send) giveUp("the composer");
        input->userTypes(text);
        send->simulateTap();
        loop().runUntilIdle();
    }

    Options options_;
    std::shared_ptr<Window> window_ = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<ViewController> root_ = std::make_shared<ViewController>();
    std::shared_ptr<ChatViewController> screen_;
};

} // namespace

int main(int argc, char** argv) {
    Host host(parse(argc, argv));
    return host.run();
}
