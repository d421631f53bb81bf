// A queue that a process left behind with texts a hub server takes one by one but not together (200 KB and
// 900 KB), one it will not take (1.1 MiB, over the local chat server's limit of 1 MiB on one hub message) and a
// short one, all written while the hub was away: the next process drains it. The three the server takes are
// delivered once, in the order typed, in calls within what a server can be expected to take; the one it will
// not take is failed with why and offers no resend, after at most two connections cut for it.

#include "crash/CrashHarness.h"
#include "support/StallingProxy.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

namespace zorvane::testing {
namespace {

class LongTextCrashTest : public HostCrashTest {
  protected:
    void SetUp() override { startServer({}); }

    // Runs the host with `kind` until `onLine` says the run is over; the hub calls it reports go to `calls`.
    void runHost(const std::string& kind, const std::function<bool(const std::string&)>& onLine) {
        runHostOnce(LONG_TEXT_CRASH_HOST_PATH, kind, [&](const std::string& line, HostProcess&) {
            if (!line.starts_with("call ")) return onLine(line);
            calls.push_back(line.substr(5));
            return false;
        });
    }

    // How many of the reported calls carried the text named `name`.
    int callsCarrying(const std::string& name) const {
        return static_cast<int>(std::ranges::count_if(calls, [&](const std::string& call) {
            return (call + " ").find(" " + name + " ") != std::string::npos;
        }));
    }

    std::vector<std::string> calls;
};

TEST_F(LongTextCrashTest, AQueueLeftBehindDrainsAtTheNextOpeningAndTheTextTheServerWillNotTakeFailsAlone) {
    ASSERT_NO_FATAL_FAILURE(runHost("queue", [&](const std::string& line) {
        if (line == "online") server->setHubOutage(true);
        return line == "queued 4";
    }));
    const auto left = readStore((documents / "Kestrune.db").string());
    ASSERT_TRUE(left.error.empty()) << left.error;
    ASSERT_EQ(left.queued, 4) << "the texts were not left queued";

    server->setHubOutage(false);
    calls.clear();
    std::vector<std::string> shown;
    ASSERT_NO_FATAL_FAILURE(runHost("open", [&](const std::string& line) {
        if (line.starts_with("row ")) shown.push_back(line.substr(line.find(' ', 4) + 1));
        return line == "done";
    }));
    // Each once: the three taken delivered, newest first in the order typed, and the one refused failed with why.
    std::vector<std::string> delivered;
    for (const auto& row : shown)
        if (row.starts_with("kept ")) delivered.push_back(row.substr(5));
    EXPECT_EQ(delivered, (std::vector<std::string>{"Short", "Taken-900KB", "Taken-200KB"}));
    EXPECT_EQ(std::ranges::count(shown, std::string("failed Too-long")), 1) << "not failed with why, or with a resend";
    EXPECT_EQ(shown.size(), 4u);

    const auto customer = server->state().findByEmail(crashCustomerEmail);
    ASSERT_TRUE(customer);
    std::vector<std::string> atServer;
    for (const auto& message : server->state().messagesAfter(customer->conversationUid, 0))
        atServer.push_back(message.content.value_or("").substr(0, message.content.value_or("").find(' ')));
    EXPECT_EQ(atServer, (std::vector<std::string>{"Taken-200KB", "Taken-900KB", "Short"}));
    const auto stored = readStore((documents / "Kestrune.db").string());
    EXPECT_EQ(stored.queued, 0);
    EXPECT_EQ(std::ranges::count_if(stored.rows, [](const StoredRow& row) { return row.failed; }), 1);

    // What the widget sent: no call of several messages past 32 KB, and the refused text at most twice.
    for (const auto& call : calls) {
        std::istringstream words(call);
        std::string method;
        std::size_t bytes = 0;
        words >> method >> bytes;
        std::size_t messages = 0;
        for (std::string name; words >> name;) ++messages;
        if (messages > 1) EXPECT_LE(bytes, 32u * 1024) << call;
    }
    EXPECT_GE(callsCarrying("Too-long"), 1);
    EXPECT_LE(callsCarrying("Too-long"), 2) << "more than two connections cut for it";
}

// A server that takes no more than 4 KiB in one hub message closes the connection at a text over it, naming its
// limit: the text fails with why, the short one after it is delivered. What the close taught outlives the
// process: the next one refuses a text over the limit before it goes, cutting no connection for it, and still
// says why the first was failed, offering no resend.
class SmallLimitCrashTest : public LongTextCrashTest {
  protected:
    void SetUp() override {
        chatserver::ServerConfig config;
        config.hubMaxMessageBytes = 4096;
        startServer(config);
    }
};

TEST_F(SmallLimitCrashTest, TheLimitAServerNamedOutlivesARestart) {
    std::vector<std::string> shown;
    for (const std::string run : {"1", "2"}) {
        SCOPED_TRACE(run);
        shown.clear();
        ASSERT_NO_FATAL_FAILURE(runHost("limit", [&](const std::string& line) {
            if (line.starts_with("row ")) shown.push_back(line.substr(line.find(' ', 4) + 1));
            return line == "done";
        }));
        EXPECT_EQ(std::ranges::count(shown, "failed Over-" + run), 1) << "not failed with why, or with a resend";
        EXPECT_EQ(std::ranges::count(shown, "kept Short-" + run), 1);
    }
    // The first process's refusal keeps its reason in the next: still no resend offered.
    EXPECT_EQ(std::ranges::count(shown, "failed Over-1"), 1) << "offered a resend after the restart";
    EXPECT_EQ(callsCarrying("Over-1"), 1) << "the close naming the limit did not refuse it at once";
    EXPECT_EQ(callsCarrying("Over-2"), 0) << "sent past the limit the first process learned";
    const auto customer = server->state().findByEmail(crashCustomerEmail);
    ASSERT_TRUE(customer);
    std::vector<std::string> atServer;
    for (const auto& message : server->state().messagesAfter(customer->conversationUid, 0))
        atServer.push_back(message.content.value_or("").substr(0, message.content.value_or("").find(' ')));
    EXPECT_EQ(atServer, (std::vector<std::string>{"Short-1", "Short-2"}));
}

// The way up stalls (a proxy holds what the widget writes; what the server writes still comes down) while a
// text is sent: the server, hearing nothing, closes with its time-out. That close is about no text: once the
// way heals, the text is delivered once at the next join, and nothing is failed.
class StalledWayUpCrashTest : public LongTextCrashTest {
  protected:
    void SetUp() override {
        chatserver::ServerConfig config;
        // Longer than the widget's ping interval (15 s), so that only a stall lets it pass.
        config.hubClientTimeout = std::chrono::seconds(20);
        config.hubKeepAliveInterval = std::chrono::seconds(1);
        startServer(config);
        proxy = std::make_unique<StallingProxy>(static_cast<std::uint16_t>(
            std::stoi(server->baseUrl().substr(server->baseUrl().rfind(':') + 1))));
        hostServerUrl = "http://127.0.0.1:" + std::to_string(proxy->port()) + "/";
    }
    void TearDown() override {
        proxy.reset();
        LongTextCrashTest::TearDown();
    }
    void signal(const char* name) { std::ofstream(documents / name) << name; }
    std::unique_ptr<StallingProxy> proxy;
};

TEST_F(StalledWayUpCrashTest, TheServersTimeOutAtATextHeldOnTheWayUpFailsItNot) {
    std::vector<std::string> shown;
    ASSERT_NO_FATAL_FAILURE(runHost("stall", [&](const std::string& line) {
        if (line == "online") {
            proxy->stallUp(true);
            signal("stalled");
        } else if (line == "offline") {
            proxy->stallUp(false);
            signal("healed");
        } else if (line.starts_with("row ")) {
            shown.push_back(line.substr(line.find(' ', 4) + 1));
        }
        return line == "done";
    }));
    EXPECT_EQ(shown, (std::vector<std::string>{"kept Sent-while-stalled"}));
    EXPECT_TRUE(
        std::ranges::any_of(transcript, [](const std::string& line) { return line.ends_with("offline"); }));
    const auto customer = server->state().findByEmail(crashCustomerEmail);
    ASSERT_TRUE(customer);
    const auto held = server->state().messagesAfter(customer->conversationUid, 0);
    ASSERT_EQ(held.size(), 1u) << "not delivered once";
    EXPECT_EQ(held.front().content, "Sent-while-stalled");
    EXPECT_EQ(readStore((documents / "Kestrune.db").string()).queued, 0);
}

} // namespace
} // namespace zorvane::testing
