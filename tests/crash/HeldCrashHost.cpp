// A host application whose customer writes while the hub is away and the disk is full, for the crash test of
// texts held in memory through a long full spell. With --kind hold it presents the chat, waits for the hub to go
// (the test's server stops it), fills its disk (a file size limit of one byte), has the customer write two
// texts, which the store cannot keep and the session holds, and waits; at SIGUSR1 (the test's command) the disk
// has room again, and the host goes on until the test kills it. With --kind open it presents the chat, waits
// until what was queued has gone out and the server's copies are shown, and reports the rows.
//
//   zorvane_held_crash_host --server URL --documents DIR --channel ID --email ADDRESS --kind KIND
//
// Progress lines (CrashHostSupport.h): for hold "online", "offline", "held 2" and "room"; for open "online",
// one "row ID TEXT" per row the screen shows (newest first) and "done".

#include "crash/CrashHostSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

std::atomic<bool> roomAgain{false};

extern "C" void onRoomAgain(int) { roomAgain = true; }


class Host final : public CrashHost {
  public:
    using CrashHost::CrashHost;

    int run() {
        if (options_.kind == "hold") return holdThroughAFullDisk();
        launchOnline(false);
        // What the last run held was written by the store's retry, queued: it goes out with the join.
        wait(
            [&] {
                return store().getAllUnSendNewChats().empty() && store().unkeptSends().empty() &&
                       std::ranges::count_if(screen_->conversationArrayList, [](const ConversationsByUUID& row) {
                           return row.id != 0 && row.content.value_or("").starts_with("Held ");
                       }) >= 2;
            },
            "the held texts to go out");
        finish([](const ConversationsByUUID& row) { return std::to_string(row.id) + " " + row.content.value_or(""); });
        return EXIT_SUCCESS;
    }

  private:
    int holdThroughAFullDisk() {
        std::signal(SIGUSR1, onRoomAgain);
        launchOnline(false);
        wait([&] { return !online(); }, "the hub to go");
        progress("offline");
        const rlimit room = fillTheDisk();
        type("Held 1");
        type("Held 2");
        wait([&] { return store().unkeptSends().size() == 2; }, "the texts to be held");
        progress("held 2");
        // The full spell lasts as long as the test says.
        if (!loop().runUntil([] { return roomAgain.load(); }, 4 * stepLimit)) giveUp("room");
        ::setrlimit(RLIMIT_FSIZE, &room);
        progress("room");
        // Nothing more is typed; the test kills the host now or a little later.
        waitForTheKill();
    }
};

} // namespace

int main(int argc, char** argv) {
    Host host(parse(argc, argv));
    return host.run();
}
