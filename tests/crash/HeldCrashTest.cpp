// Texts the customer wrote while the hub was away and the disk full are held in memory; the disk stays full for
// longer than the store's retries back off to, then has room, and the host is killed three seconds later with
// nothing typed since. Held work is in the file within two seconds of the room, however long the disk was full:
// the next run of the host shows and keeps both texts, and the server has each once.

#include "crash/CrashHarness.h"

#include <algorithm>
#include <csignal>
#include <functional>

namespace zorvane::testing {
namespace {

class HeldCrashTest : public HostCrashTest {
  protected:
    void SetUp() override { startServer({}); }

    void runHost(const std::string& kind, const std::function<bool(const std::string&, HostProcess&)>& onLine) {
        runHostOnce(HELD_CRASH_HOST_PATH, kind, onLine);
    }

    // Lets `seconds` of real time pass with the host running; false when it wrote a line meanwhile (it ended).
    bool quietFor(HostProcess& host, std::chrono::seconds seconds) {
        const auto line = host.nextLine(CrashClock::now() + seconds);
        if (line) transcript.push_back("unexpected: " + *line);
        return !line;
    }
};

// Real time: a full spell past the longest back-off (30 s), so that a retry waiting it out would still be
// waiting at the kill.
constexpr std::chrono::seconds fullSpell{70};
constexpr std::chrono::seconds killAfterRoom{3};

TEST_F(HeldCrashTest, TextsHeldThroughALongFullSpellAreKeptByAKillThreeSecondsAfterTheRoomAndSentOnce) {
    ASSERT_NO_FATAL_FAILURE(runHost("hold", [&](const std::string& line, HostProcess& host) {
        if (line == "online") server->setHubOutage(true);
        if (line == "held 2") {
            EXPECT_TRUE(quietFor(host, fullSpell));
            host.signal(SIGUSR1);
        }
        if (line == "room") EXPECT_TRUE(quietFor(host, killAfterRoom));
        return line == "room";
    }));
    const auto left = readStore((documents / "Kestrune.db").string());
    ASSERT_TRUE(left.error.empty()) << left.error;
    for (const auto* text : {"Held 1", "Held 2"})
        EXPECT_EQ(std::ranges::count(left.rows, std::string(text), &StoredRow::content), 1) << text << " lost at the kill";
    EXPECT_EQ(left.queued, 2) << "the held texts would not go out";

    server->setHubOutage(false);
    std::vector<std::string> shown;
    ASSERT_NO_FATAL_FAILURE(runHost("open", [&](const std::string& line, HostProcess&) {
        if (line.starts_with("row ")) shown.push_back(line.substr(line.find(' ', 4) + 1));
        return line == "done";
    }));
    const auto customer = server->state().findByEmail(crashCustomerEmail);
    ASSERT_TRUE(customer);
    const auto atServer = server->state().messagesAfter(customer->conversationUid, 0);
    const auto stored = readStore((documents / "Kestrune.db").string());
    for (const std::string text : {"Held 1", "Held 2"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(std::ranges::count(shown, text), 1) << "shown";
        EXPECT_EQ(std::ranges::count(stored.rows, text, &StoredRow::content), 1) << "stored";
        const auto kept = std::ranges::find_if(atServer, [&](const ConversationsByUUID& m) { return m.content == text; });
        ASSERT_NE(kept, atServer.end()) << "never reached the server";
        EXPECT_EQ(std::ranges::count_if(atServer, [&](const ConversationsByUUID& m) { return m.content == text; }), 1);
        // What the widget sent, repeats included: the server keeps one row per provisional id. The follow-up
        // each acknowledgement brings ("SendPrivateMessage") is not a second sending of the text.
        const auto entries = server->state().sendsReceived().entries();
        EXPECT_EQ(std::ranges::count_if(entries,
                                        [&](const auto& sent) {
                                            return sent.method != "SendPrivateMessage" &&
                                                   sent.tempChatId.is(kept->tempChatId.value_or(""));
                                        }),
                  1)
            << "sent more than once";
    }
    EXPECT_EQ(stored.queued, 0);
}

} // namespace
} // namespace zorvane::testing
