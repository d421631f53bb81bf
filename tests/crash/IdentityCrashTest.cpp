// The server logs a customer out while the disk is full, and the host is killed then: the settings file goes with
// the chat token (nothing of that customer's may stay kept in it), while the store stays. The next customer
// presented on the device starts clean, whatever the settings file holds: none of the first customer's rows is
// shown or stored, and their queued text never goes out on the next customer's connection.

#include "crash/CrashHarness.h"

#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"

#include <functional>

namespace zorvane::testing {
namespace {

class IdentityCrashTest : public HostCrashTest {
  protected:
    void SetUp() override { startServer({}); }

    // Runs the host for `email` with `kind`, handing each progress line to `onLine`, until `onLine` says the run
    // is over; kills it then. The lines are in the transcript.
    void runHost(const std::string& email, const std::string& kind,
                 const std::function<bool(const std::string&)>& onLine) {
        auto arguments = hostArguments(IDENTITY_CRASH_HOST_PATH);
        arguments.insert(arguments.end(), {"--email", email, "--kind", kind});
        const auto errors = scratch.file("host-stderr.log");
        HostProcess host(arguments, errors);
        ASSERT_TRUE(host.started()) << "cannot start " << arguments.front();
        const auto giveUpAt = CrashClock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto line = host.nextLine(giveUpAt);
            ASSERT_TRUE(line) << kind << " run stalled or ended early\nhost's errors:\n" << tail(errors, 40);
            transcript.push_back(kind + ": " + *line);
            ASSERT_FALSE(line->starts_with("gave up")) << *line << "\nhost's errors:\n" << tail(errors, 40);
            if (onLine(*line)) break;
        }
        host.kill();
    }

    std::string storePath() const { return (documents / "Kestrune.db").string(); }
};

TEST_F(IdentityCrashTest, AfterAForcedLogOutOnAFullDiskAndAKillTheNextCustomerOpensOnAnEmptyStore) {
    const std::string first = "first.customer@example.test";
    const std::string next = "next.customer@example.test";
    const std::string firstText = "Queued for " + first;
    const auto holdsFirstText = [&](const auto& rows, auto text) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return text(row) == firstText; });
    };

    // The server leaves the first customer's text unanswered: it stays queued.
    server->state().messageFaults().ignoreTexts(true);
    ASSERT_NO_FATAL_FAILURE(runHost(first, "forced-log-out", [&](const std::string& line) {
        if (line == "disk full") EXPECT_EQ(server->forceLogout("Signed in on another device"), 1u);
        return line == "logged out";
    }));
    // What the kill left: settings that no longer name the customer, and the customer's store.
    const auto settings = UserDefaults(std::make_shared<FileDefaultsBackend>(documents)).dictionaryRepresentation();
    EXPECT_FALSE(settings.contains("CustomerEmailPref")) << "the settings still name the customer";
    const auto left = readStore(storePath());
    ASSERT_TRUE(left.error.empty()) << left.error;
    ASSERT_EQ(left.queued, 1);
    ASSERT_TRUE(holdsFirstText(left.rows, [](const StoredRow& row) { return row.content; }));

    server->state().messageFaults().ignoreTexts(false);
    std::vector<std::string> shown;
    ASSERT_NO_FATAL_FAILURE(runHost(next, "open", [&](const std::string& line) {
        if (line.starts_with("row ")) shown.push_back(line.substr(line.find(' ', 4) + 1));
        return line == "done";
    }));
    EXPECT_FALSE(holdsFirstText(shown, [](const std::string& text) { return text; })) << "shown to the next customer";
    const auto stored = readStore(storePath());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    EXPECT_FALSE(holdsFirstText(stored.rows, [](const StoredRow& row) { return row.content; }))
        << "stored for the next customer";
    EXPECT_EQ(stored.queued, 0);
    for (const auto& email : {first, next}) {
        const auto customer = server->state().findByEmail(email);
        if (!customer) continue;
        EXPECT_FALSE(holdsFirstText(server->state().messagesAfter(customer->conversationUid, 0),
                                    [](const ConversationsByUUID& m) { return m.content.value_or(""); }))
            << "sent on the next customer's connection, under " << email;
    }
}

} // namespace
} // namespace zorvane::testing
