// The server logs a customer out while the disk is full, and the host is killed then: the settings file goes with
// the chat token (nothing of that customer's may stay kept in it), while the store stays. The next customer
// presented on the device starts clean, whatever the settings file holds: none of the first customer's rows is
// shown or stored, and their queued text never goes out on the next customer's connection.

#include "crash/CrashHarness.h"

#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace zorvane::testing {
namespace {

class IdentityCrashTest : public HostCrashTest {
  protected:
    void SetUp() override { startServer({}); }

    // Runs the host for `email` with `kind`, handing each progress line to `onLine`, until `onLine` says the
    // run is over; kills it then, unless it ends itself (`quits`), as it must, without a failure. The lines
    // are in the transcript.
    void runHost(const std::string& email, const std::string& kind,
                 const std::function<bool(const std::string&)>& onLine, bool quits = false) {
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
        if (quits) {
            const int status = host.exitStatus();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << kind << " run ended with status " << status << "\nhost's errors:\n"
                << tail(errors, 40);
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

struct AdoptionCase {
    // How the first program ends: "visitor-then-quit", "visitor-then-kill", or "visitor-then-heal" (room given,
    // and a kill before anything more is written).
    const char* kind;
    bool sameCustomerNext;
    const char* name;
};

class IdentityAdoptionCrashTest : public IdentityCrashTest,
                                  public ::testing::WithParamInterface<AdoptionCase> {};

// A visitor writes (stored), the disk fills, a customer signs in and writes (delivered from memory), and the
// program ends, the disk still full: neither the store's record nor the settings could take that customer.
// With room again, the next customer presented in a new program starts clean: nothing of the visitor's or the
// first customer's on the screen, in the store or sent, and their own text goes into their own conversation.
// The first customer presented again instead gets what the server holds once, with the visitor's text they took,
// and nothing of theirs is sent again.
TEST_P(IdentityAdoptionCrashTest, TheNextCustomerAfterAnAdoptionTheDiskKeptOutStartsClean) {
    const std::string first = "first.customer@example.test";
    const std::string next = GetParam().sameCustomerNext ? first : "next.customer@example.test";
    const std::string visitorText = "Written by the visitor";
    const std::string firstText = "Written by " + first;
    const std::string nextText = "Opened by " + next;
    const bool quits = std::string_view(GetParam().kind) == "visitor-then-quit";
    std::vector<std::string> firstSent, nextSent, shown;
    const auto noteSent = [](std::vector<std::string>& sent, const std::string& line) {
        if (line.starts_with("sent ")) sent.push_back(line.substr(5));
    };
    ASSERT_NO_FATAL_FAILURE(runHost(
        first, GetParam().kind,
        [&](const std::string& line) {
            noteSent(firstSent, line);
            return line == (quits ? "quitting" : "waiting");
        },
        quits));
    // What the first program left: settings that never took the customer, and the visitor's text stored.
    const auto settings =
        UserDefaults(std::make_shared<FileDefaultsBackend>(documents)).dictionaryRepresentation();
    const auto email = settings.find("CustomerEmailPref");
    const bool healed = std::string_view(GetParam().kind) == "visitor-then-heal";
    ASSERT_TRUE(healed || email == settings.end() || email->second == DefaultsValue(std::string()))
        << "the disk was not full";
    const auto left = readStore(storePath());
    ASSERT_TRUE(left.error.empty()) << left.error;
    ASSERT_TRUE(
        std::ranges::any_of(left.rows, [&](const StoredRow& row) { return row.content == visitorText; }));
    EXPECT_EQ(std::ranges::count(firstSent, first + "|" + firstText), 1);

    ASSERT_NO_FATAL_FAILURE(runHost(next, "write", [&](const std::string& line) {
        noteSent(nextSent, line);
        if (line.starts_with("row ")) shown.push_back(line.substr(line.find(' ', 4) + 1));
        return line == "done";
    }));
    EXPECT_EQ(nextSent, std::vector<std::string>{next + "|" + nextText})
        << "sent other than the new text, once";
    // What the visitor wrote went with the customer who signed in: theirs again, it is theirs to see.
    EXPECT_EQ(std::ranges::count(shown, visitorText), GetParam().sameCustomerNext ? 1 : 0)
        << "the visitor's text shown";
    EXPECT_EQ(std::ranges::count(shown, firstText), GetParam().sameCustomerNext ? 1 : 0);
    EXPECT_EQ(std::ranges::count(shown, nextText), 1);
    const auto stored = readStore(storePath());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    const auto storedCount = [&](const std::string& text) {
        return std::ranges::count_if(stored.rows, [&](const StoredRow& row) { return row.content == text; });
    };
    EXPECT_EQ(storedCount(visitorText), GetParam().sameCustomerNext ? 1 : 0);
    EXPECT_LE(storedCount(firstText), GetParam().sameCustomerNext ? 1 : 0);
    EXPECT_EQ(stored.queued, 0);

    const auto firstCustomer = server->state().findByEmail(first);
    const auto nextCustomer = server->state().findByEmail(next);
    ASSERT_TRUE(firstCustomer && nextCustomer);
    const auto texts = [&](const std::string& conversation) {
        std::vector<std::string> contents;
        for (const auto& message : server->state().messagesAfter(conversation, 0))
            contents.push_back(message.content.value_or(""));
        return contents;
    };
    if (GetParam().sameCustomerNext) {
        EXPECT_EQ(texts(firstCustomer->conversationUid), (std::vector<std::string>{firstText, nextText}));
    } else {
        EXPECT_NE(nextCustomer->conversationUid, firstCustomer->conversationUid)
            << "written into the first's";
        EXPECT_EQ(texts(firstCustomer->conversationUid), std::vector<std::string>{firstText});
        EXPECT_EQ(texts(nextCustomer->conversationUid), std::vector<std::string>{nextText});
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, IdentityAdoptionCrashTest,
                         ::testing::Values(AdoptionCase{"visitor-then-quit", false, "QuitThenAnother"},
                                           AdoptionCase{"visitor-then-kill", false, "KillThenAnother"},
                                           AdoptionCase{"visitor-then-heal", false, "RoomAndAKillThenAnother"},
                                           AdoptionCase{"visitor-then-quit", true, "QuitThenTheSameCustomer"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvane::testing
