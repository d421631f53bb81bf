// A host application that embeds the widget for one customer at a time, for the crash test of a forced log-out
// on a full disk. With --kind forced-log-out it presents the chat, writes a text (which the test's server
// leaves unanswered, so that it stays queued), fills its disk and waits for the server to log the customer out;
// the test kills it then. With --kind open it presents the chat and reports what the customer is shown.
//
//   zorvane_identity_crash_host --server URL --documents DIR --channel ID --email ADDRESS --kind KIND
//
// Progress lines (CrashHostSupport.h): "online"; for forced-log-out "queued", "disk full" and "logged out";
// for open "opened", one "row ID TEXT" per row the screen shows (newest first) and "done".

#include "crash/CrashHostSupport.h"

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

class Host final : public CrashHost {
  public:
    using CrashHost::CrashHost;

    int run() {
        const bool logsOut = options_.kind == "forced-log-out";
        launchOnline(!logsOut);
        if (logsOut) return logOutOnAFullDisk();
        // What the join sends and brings has a moment to land.
        loop().runUntil([] { return false; }, 1.0);
        progress("opened");
        finish([](const ConversationsByUUID& row) { return std::to_string(row.id) + " " + row.content.value_or(""); });
        return EXIT_SUCCESS;
    }

  private:
    int logOutOnAFullDisk() {
        type("Queued for " + options_.email);
        wait([&] { return !store().getAllUnSendNewChats().empty(); }, "the text to be queued");
        progress("queued");
        (void)fillTheDisk();
        progress("disk full");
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
