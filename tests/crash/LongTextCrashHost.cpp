// A host application whose customer writes, while the hub is away, texts that a hub server takes one by one
// but not together and one it will not take at all, then a short one, and quits with them queued: for the
// test of a queue that a process left behind. With --kind queue it presents the chat, waits for the hub to go
// (the test's server stops it), has the customer write the texts, waits until the store queues them all, and
// waits for the kill. With --kind open it presents the chat, waits until the queue has gone out (each text
// delivered, or failed with why), and reports the rows. With --kind stall it presents the chat, waits for the
// file "stalled" in its documents (the test holds what it writes from then on), has the customer write one
// text, waits until the connection ends, then for the file "healed", and reports the rows once the text is
// delivered. With --kind limit it presents the chat, has the customer write a text over a 4 KiB limit and a short
// one after it (named by the run: "Over-1" and "Short-1", "Over-2" and "Short-2" once a run before has left its
// mark in the documents), and reports the rows once the long one has failed and the short one is delivered.
// Every hub call carrying the customer's messages is reported as it goes.
//
//   zorvane_long_text_crash_host --server URL --documents DIR --channel ID --email ADDRESS --kind KIND
//
// Progress lines (CrashHostSupport.h): for queue "online", "offline" and "queued 4"; for stall "online",
// "typed", "offline", the rows and "done"; for open "online", one "row ID STATE NAME" per row the screen
// shows (newest first; STATE is "failed", "resend" when it also offers a resend, or "kept"; NAME the text's
// first word) and "done". Both: "call METHOD BYTES NAME..." for each call.

#include "crash/CrashHostSupport.h"
#include "platform/hub/HubProtocol.h"
#include "support/ObservedHubConnection.h"

#include <algorithm>
#include <fstream>

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

// Each text's first word names it; the rest fills it to its size.
std::string textOf(const std::string& name, std::size_t bytes) {
    std::string text = name + " ";
    text.resize(bytes, 'x');
    return text;
}

std::string nameOf(const std::string& text) { return text.substr(0, text.find(' ')); }

class Host final : public CrashHost {
  public:
    using CrashHost::CrashHost;

    int run() {
        Kestrune::shared().setChatServices(
            ChatServices({.hubConnectionFactory = testing::ObservedHubConnection::factory(
                              [](const std::string& method, const boost::json::array& arguments) {
                                  const auto sent = testing::sentMessages(method, arguments);
                                  if (sent.empty()) return;
                                  std::string line = "call " + method + " " +
                                                     std::to_string(HubProtocol::invocation(method, arguments, std::nullopt).size() + 1);
                                  for (const auto& message : sent) line += " " + nameOf(message.text);
                                  progress(line);
                              })}));
        if (options_.kind == "queue") return queueWhileTheHubIsAway();
        if (options_.kind == "stall") return writeWhileTheWayUpStalls();
        if (options_.kind == "limit") return writeOverTheLimit();
        launchOnline(false);
        wait(
            [&] {
                if (!store().getAllUnSendNewChats().empty()) return false;
                return std::ranges::count_if(screen_->conversationArrayList, [](const ConversationsByUUID& row) {
                           return row.id != 0 || row.isFailed == true;
                       }) >= 4;
            },
            "the queue to go out");
        reportRows();
        return EXIT_SUCCESS;
    }

  private:
    void reportRows() {
        finish([&](const ConversationsByUUID& row) {
            const auto id = row.tempChatId.value_or("");
            const char* state = row.isFailed != true ? "kept" : screen_->textRefusal(id) ? "failed" : "resend";
            return std::to_string(row.id) + " " + state + " " + nameOf(row.content.value_or(""));
        });
    }

    bool signalled(const char* name) const {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::path(options_.documents) / name, ignored);
    }

    int writeWhileTheWayUpStalls() {
        launchOnline(false);
        wait([&] { return signalled("stalled"); }, "the way up to stall");
        type("Sent-while-stalled");
        progress("typed");
        wait([&] { return !online(); }, "the connection to end");
        progress("offline");
        wait([&] { return signalled("healed"); }, "the way up to heal");
        wait(
            [&] {
                return store().getAllUnSendNewChats().empty() &&
                       std::ranges::any_of(screen_->conversationArrayList,
                                           [](const ConversationsByUUID& row) { return row.id != 0; });
            },
            "the text to be delivered");
        reportRows();
        return EXIT_SUCCESS;
    }

    int writeOverTheLimit() {
        const auto mark = std::filesystem::path(options_.documents) / "limit-run";
        const std::string run = signalled("limit-run") ? "2" : "1";
        launchOnline(false);
        type(textOf("Over-" + run, 9000));
        type("Short-" + run + " after it");
        const auto shown = [&](const std::string& name, const std::function<bool(const ConversationsByUUID&)>& is) {
            return std::ranges::any_of(screen_->conversationArrayList, [&](const ConversationsByUUID& row) {
                return nameOf(row.content.value_or("")) == name && is(row);
            });
        };
        wait(
            [&] {
                return store().getAllUnSendNewChats().empty() &&
                       shown("Over-" + run, [](const ConversationsByUUID& row) { return row.isFailed == true; }) &&
                       shown("Short-" + run, [](const ConversationsByUUID& row) { return row.id != 0; });
            },
            "the long text to fail and the short one to be delivered");
        std::ofstream(mark) << run;
        reportRows();
        return EXIT_SUCCESS;
    }

    int queueWhileTheHubIsAway() {
        launchOnline(false);
        wait([&] { return !online(); }, "the hub to go");
        progress("offline");
        type(textOf("Taken-200KB", 200 * 1024));
        type(textOf("Taken-900KB", 900 * 1024));
        type(textOf("Too-long", 1100 * 1024));
        type("Short after them");
        wait([&] { return store().getAllUnSendNewChats().size() == 4; }, "the texts to be queued");
        progress("queued 4");
        waitForTheKill();
    }
};

} // namespace

int main(int argc, char** argv) {
    Host host(parse(argc, argv));
    return host.run();
}
