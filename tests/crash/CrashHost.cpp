// A host application that embeds the widget and writes "Message 1" .. "Message <count>" through the
// composer, for the crash test that kills it at any moment and starts it again. Each start decides from
// the widget's own state what is left to write: a text the widget has stored (as a row or in its unsent
// queue) was accepted and is never typed again; a text typed but not stored before the kill is typed again.
//
//   zorvane_crash_host --server URL --documents DIR --channel ID [--count N]
//
// Its progress lines (CrashHostSupport.h): "started next=N", "online", "typed N", "acked N", at the end one
// "row ID TEXT" per row the screen shows (newest first) and "done". Exit 0 after "done"; 2 when a wait ran out.

#include "crash/NumberedText.h"
#include "crash/CrashHostSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

constexpr std::string_view textPrefix = "Message ";
std::string textOf(int n) { return std::string(textPrefix) + std::to_string(n); }

// The number of one of the host's texts; none for any other text.
std::optional<int> numberOf(const std::optional<std::string>& text) {
    return text ? zorvane::testing::numberAfter(textPrefix, *text) : std::nullopt;
}

class Host final : public CrashHost {
  public:
    using CrashHost::CrashHost;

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
        finish([](const ConversationsByUUID& row) { return std::to_string(row.id) + " " + row.content.value_or(""); });
        return EXIT_SUCCESS;
    }

  private:
    // What is still waiting, for the report.
    void reportWaiting() override {
        for (const auto& row : screen_->conversationArrayList)
            if (row.id == 0) progress("unacknowledged row: " + row.content.value_or(""));
        for (const auto& queued : store().getAllUnSendNewChats()) progress("queued: " + queued.message.value_or(""));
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
};

} // namespace

int main(int argc, char** argv) {
    Host host(parse(argc, argv));
    return host.run();
}
