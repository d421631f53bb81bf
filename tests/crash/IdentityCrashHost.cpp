// A host application that embeds the widget for one customer at a time, for the crash tests of whose the
// store is on a full disk. With --kind forced-log-out it presents the chat, writes a text (which the test's
// server leaves unanswered, so that it stays queued), fills its disk and waits for the server to log the
// customer out; the test kills it then. With --kind visitor-then-quit (or visitor-then-kill) it presents the
// chat with no address and the visitor writes (the text is stored); it fills its disk, presents the chat for
// --email, and that customer writes until the text is delivered; then it quits (or waits for the test to kill
// it), the disk still full; visitor-then-heal gives the disk room first, and waits. With --kind open it
// presents the chat and reports what the customer is shown; with --kind write the customer writes first
// ("Opened by ADDRESS"), until the text is delivered.
//
//   zorvane_identity_crash_host --server URL --documents DIR --channel ID --email ADDRESS --kind KIND
//
// Progress lines (CrashHostSupport.h): "online"; for forced-log-out "queued", "disk full" and "logged out";
// for the visitor kinds "visitor wrote", "disk full", "delivered", "room" (when healed) and "quitting" (or
// "waiting"); for open and write "opened", one "row ID TEXT" per row the screen shows (newest first) and
// "done". Every message the widget sends on its hub connections is reported as it goes: "sent ADDRESS|TEXT".

#include "crash/CrashHostSupport.h"
#include "support/ObservedHubConnection.h"

#include <algorithm>

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

class Host final : public CrashHost {
  public:
    using CrashHost::CrashHost;

    int run() {
        Kestrune::shared().setChatServices(
            ChatServices({.hubConnectionFactory = testing::ObservedHubConnection::factory(
                              [](const std::string& method, const boost::json::array& arguments) {
                                  for (const auto& message : testing::sentMessages(method, arguments))
                                      progress("sent " + message.email + "|" + message.text);
                              })}));
        if (options_.kind.starts_with("visitor-then-")) return adoptOnAFullDisk();
        const bool logsOut = options_.kind == "forced-log-out";
        launchOnline(!logsOut);
        if (logsOut) return logOutOnAFullDisk();
        // What the join sends and brings has a moment to land.
        loop().runUntil([] { return false; }, 1.0);
        if (options_.kind == "write") writeUntilDelivered("Opened by " + options_.email);
        progress("opened");
        finish([](const ConversationsByUUID& row) { return std::to_string(row.id) + " " + row.content.value_or(""); });
        return EXIT_SUCCESS;
    }

  private:
    // What the process's files could grow to before the disk was filled.
    rlimit room_{};

    // The customer writes `text`; it is delivered once the server's id is on its row.
    void writeUntilDelivered(const std::string& text) {
        type(text);
        wait(
            [&] {
                return std::ranges::any_of(
                    screen_->conversationArrayList,
                    [&](const ConversationsByUUID& row) { return row.content == text && row.id != 0; });
            },
            "the text to be delivered");
    }

    // No file of the process grows from here on, the settings file and the store among them.
    void fillTheDiskAndSay() {
        room_ = fillTheDisk();
        progress("disk full");
    }

    int adoptOnAFullDisk() {
        const auto customer = options_.email;
        options_.email = "";
        launchOnline(true);
        // Refused for want of an address, the text stays stored as failed.
        const std::string text = "Written by the visitor";
        type(text);
        wait(
            [&] {
                const auto rows = store().getAllConversation(screen_->conversationUuID);
                return std::ranges::any_of(rows, [&](const ConversationsByUUID& row) {
                    return row.content == text && row.isFailed == true;
                });
            },
            "the visitor's text to be stored");
        progress("visitor wrote");
        fillTheDiskAndSay();
        auto& widget = Kestrune::shared();
        widget.presentKestruneVC(root_, "Crash Tester", customer, "", "", "device-token-crash",
                                 options_.channel);
        wait(
            [&] {
                auto live = widget.liveChatScreen();
                if (live == screen_ || !live || !live->isViewLoaded()) return false;
                screen_ = live;
                return true;
            },
            "the customer's chat screen");
        wait([&] { return online(); }, "the customer's hub connection");
        writeUntilDelivered("Written by " + customer);
        progress("delivered");
        if (options_.kind == "visitor-then-heal") {
            ::setrlimit(RLIMIT_FSIZE, &room_);
            progress("room");
        }
        if (options_.kind != "visitor-then-quit") {
            progress("waiting");
            waitForTheKill();
        }
        progress("quitting");
        screen_->close();
        loop().runUntilIdle();
        return EXIT_SUCCESS;
    }

    int logOutOnAFullDisk() {
        type("Queued for " + options_.email);
        wait([&] { return !store().getAllUnSendNewChats().empty(); }, "the text to be queued");
        progress("queued");
        fillTheDiskAndSay();
        wait([&] { return screen_->presentedViewController() != nullptr; }, "the forced log-out");
        progress("logged out");
        waitForTheKill();
    }
};

} // namespace

int main(int argc, char** argv) {
    Host host(parse(argc, argv));
    return host.run();
}
