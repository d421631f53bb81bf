// Whose the store is, across real processes killed or ended at the steps that change it. The server logs a
// customer out while the disk is full, and the host is killed then: the settings file goes with the chat
// token (nothing of that customer's may stay kept in it), while the store stays. The next customer presented
// on the device starts clean, whatever the settings file holds: none of the first customer's rows is shown or
// stored, and their queued text never goes out on the next customer's connection. A customer presented after
// a visitor takes what the visitor wrote, whether the program is killed while they are presented or the disk
// keeps their settings and record out; whoever is presented after them does not.

#include "crash/CrashHarness.h"

#include "chat/ChatViewController.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ReadOnlyFolder.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::testing {
namespace {

class IdentityCrashTest : public HostCrashTest {
  protected:
    void SetUp() override { startServer({}); }

    // Runs the host for `email` with `kind`, handing each progress line to `onLine`, until `onLine` says the
    // run is over; kills it then, unless it ends itself (`quits`), as it must, without a failure. The lines
    // are in the transcript.
    void runHost(const std::string& email, const std::string& kind,
                 const std::function<bool(const std::string&)>& onLine, bool quits = false,
                 const std::vector<std::string>& more = {}) {
        auto arguments = hostArguments(IDENTITY_CRASH_HOST_PATH);
        arguments.insert(arguments.end(), {"--email", email, "--kind", kind});
        arguments.insert(arguments.end(), more.begin(), more.end());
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

    // One row the host's screen showed: "failed", "sending" or "sent", and its text.
    struct ShownRow {
        std::string state;
        std::string text;
        bool operator==(const ShownRow&) const = default;
    };
    // A message the host sent ("ADDRESS|TEXT"), with the conversation and customer ids it carried.
    struct Sent {
        std::string message;
        std::string conversationUid;
        std::int64_t customerId = 0;
    };
    // "sent ADDRESS|TEXT|CONVERSATION|CUSTOMER"
    static Sent sentOf(const std::string& line) {
        const auto customer = line.rfind('|');
        const auto conversation = line.rfind('|', customer - 1);
        return {line.substr(5, conversation - 5), line.substr(conversation + 1, customer - conversation - 1),
                std::stoll(line.substr(customer + 1))};
    }
    // What a run of the host that opens the chat reports: what it sent and the rows its screen showed, newest
    // first; for a notification's, whether it joined (or why not) and what the screen said of the typed text
    // where it showed no row of it.
    struct Opened {
        std::vector<Sent> sent;
        std::vector<ShownRow> shown;
        bool online = false;
        std::string offline;
        std::vector<std::string> said;
        long count(const std::string& text) const { return std::ranges::count(shown, text, &ShownRow::text); }
        std::vector<std::string> messages() const {
            std::vector<std::string> messages;
            for (const auto& one : sent)
                messages.push_back(one.message);
            return messages;
        }
    };
    // Runs the host for `email` with `kind` ("open", "write" or "write-and-resend") until it is done.
    void openChat(const std::string& email, const std::string& kind, Opened& opened,
                  const std::vector<std::string>& more = {}) {
        ASSERT_NO_FATAL_FAILURE(runHost(
            email, kind,
            [&](const std::string& line) {
                if (line.starts_with("sent ")) opened.sent.push_back(sentOf(line));
                if (line == "online") opened.online = true;
                if (line.starts_with("offline ")) opened.offline = line.substr(8);
                if (line.starts_with("said ")) opened.said.push_back(line.substr(5));
                if (line.starts_with("row ")) {
                    // "row ID STATE TEXT"
                    const auto state = line.find(' ', 4) + 1;
                    const auto text = line.find(' ', state) + 1;
                    opened.shown.push_back({line.substr(state, text - state - 1), line.substr(text)});
                }
                return line == "done";
            },
            false, more));
    }

    // The texts of the server's conversation, oldest first; none for a customer the server does not know.
    std::vector<std::string> serverTexts(const std::optional<chatserver::ConversationRef>& customer) const {
        std::vector<std::string> contents;
        if (!customer) return contents;
        for (const auto& message : server->state().messagesAfter(customer->conversationUid, 0))
            contents.push_back(message.content.value_or(""));
        return contents;
    }

    static long storedCount(const StoreContents& stored, const std::string& text) {
        return std::ranges::count(stored.rows, text, &StoredRow::content);
    }

    // The agent sends `customer` a document holding `content`.
    void sendAgentsDocument(const std::string& customer, const std::string& content) {
        const auto conversation = server->state().findByEmail(customer);
        ASSERT_TRUE(conversation);
        const auto kept =
            server->state().storeFiles({{.bytes = std::vector<std::uint8_t>(content.begin(), content.end()),
                                         .contentType = "application/pdf",
                                         .originalName = "agentdoc.pdf"}});
        ASSERT_TRUE(kept && kept->size() == 1);
        const auto sent =
            server->injectAgentMessage({.conversationUid = conversation->conversationUid,
                                        .content = "agentdoc.pdf",
                                        .type = "file",
                                        .files = {FileDataModel{.type = "pdf",
                                                                .documentName = kept->front().storedName,
                                                                .documentOriginalName = "agentdoc.pdf"}}});
        ASSERT_TRUE(sent.ok());
    }

    // The files anywhere under the documents folder that hold `content`.
    std::vector<std::filesystem::path> filesHolding(const std::string& content) const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(documents, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code sizeError;
            if (!it->is_regular_file() || it->file_size(sizeError) != content.size()) continue;
            std::ifstream in(it->path(), std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) == content) found.push_back(it->path());
        }
        return found;
    }

    // Nothing `opened` sent names another customer's conversation, or their customer id where it is known.
    static void expectSentApartFrom(const Opened& opened, const std::string& conversationUid,
                                    std::optional<std::int64_t> customerId) {
        for (const auto& one : opened.sent) {
            EXPECT_NE(one.conversationUid, conversationUid)
                << one.message << " went out in the other's conversation";
            if (customerId) EXPECT_NE(one.customerId, *customerId) << one.message << " went out as the other";
        }
    }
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
    Opened opened;
    ASSERT_NO_FATAL_FAILURE(openChat(next, "open", opened));
    EXPECT_EQ(opened.count(firstText), 0) << "shown to the next customer";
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
    // How the first program ends: "visitor-then-quit", "visitor-then-kill", "visitor-then-heal" (room given,
    // and a kill before anything more is written), or "visitor-opens-then-quit" (the visitor wrote nothing).
    const char* kind;
    bool sameCustomerNext;
    const char* name;
};

// Named in test lists by their names, not their bytes, so that the lists stay the same from build to build.
void PrintTo(const AdoptionCase& c, std::ostream* out) { *out << c.name; }

class IdentityAdoptionCrashTest : public IdentityCrashTest,
                                  public ::testing::WithParamInterface<AdoptionCase> {};

// A visitor writes (stored) or only opens the chat, the disk fills, a customer signs in and writes (delivered
// from memory), and the program ends, the disk still full: neither the store's record nor the settings could
// take that customer. With room again, the next customer presented in a new program starts clean: nothing of
// the visitor's or the first customer's on the screen, in the store or sent, and their own text goes into
// their own conversation. The first customer presented again instead gets what the server holds once, with
// the visitor's text they took, and nothing of theirs is sent again; the visitor's text, sent again with its
// resend, goes once into their conversation.
TEST_P(IdentityAdoptionCrashTest, TheNextCustomerAfterAnAdoptionTheDiskKeptOutStartsClean) {
    const std::string first = "first.customer@example.test";
    const bool same = GetParam().sameCustomerNext;
    const std::string next = same ? first : "next.customer@example.test";
    const std::string visitorText = "Written by the visitor";
    const std::string firstText = "Written by " + first;
    const std::string nextText = "Opened by " + next;
    const std::string_view kind = GetParam().kind;
    const bool quits = kind.ends_with("-quit");
    std::vector<std::string> firstSent;
    ASSERT_NO_FATAL_FAILURE(runHost(
        first, GetParam().kind,
        [&](const std::string& line) {
            if (line.starts_with("sent ")) firstSent.push_back(sentOf(line).message);
            return line == (quits ? "quitting" : "waiting");
        },
        quits));
    // What the first program left: settings that never took the customer, and the visitor's text stored.
    const auto settings =
        UserDefaults(std::make_shared<FileDefaultsBackend>(documents)).dictionaryRepresentation();
    const auto email = settings.find("CustomerEmailPref");
    ASSERT_TRUE(kind == "visitor-then-heal" || email == settings.end() ||
                email->second == DefaultsValue(std::string()))
        << "the disk was not full";
    const auto left = readStore(storePath());
    ASSERT_TRUE(left.error.empty()) << left.error;
    ASSERT_EQ(storedCount(left, visitorText), kind.starts_with("visitor-opens-") ? 0 : 1);
    EXPECT_EQ(std::ranges::count(firstSent, first + "|" + firstText), 1);

    // The same customer taps the resend of the visitor's failed text too: it is theirs to send.
    Opened opened;
    ASSERT_NO_FATAL_FAILURE(openChat(next, same ? "write-and-resend" : "write", opened));
    const auto nextSent = same ? std::vector<std::string>{next + "|" + nextText, next + "|" + visitorText}
                               : std::vector<std::string>{next + "|" + nextText};
    EXPECT_EQ(opened.messages(), nextSent) << "sent other than the new text (and the resent one), once";
    EXPECT_EQ(opened.count(visitorText), same ? 1 : 0) << "the visitor's text shown";
    EXPECT_EQ(opened.count(firstText), same ? 1 : 0);
    EXPECT_EQ(opened.count(nextText), 1);
    const auto stored = readStore(storePath());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    EXPECT_EQ(storedCount(stored, visitorText), same ? 1 : 0);
    EXPECT_LE(storedCount(stored, firstText), same ? 1 : 0);
    EXPECT_EQ(stored.queued, 0);

    const auto firstCustomer = server->state().findByEmail(first);
    const auto nextCustomer = server->state().findByEmail(next);
    ASSERT_TRUE(firstCustomer && nextCustomer);
    if (same) {
        EXPECT_EQ(serverTexts(firstCustomer), (std::vector<std::string>{firstText, nextText, visitorText}));
    } else {
        EXPECT_NE(nextCustomer->conversationUid, firstCustomer->conversationUid)
            << "written into the first's";
        expectSentApartFrom(opened, firstCustomer->conversationUid, firstCustomer->customerId);
        EXPECT_EQ(serverTexts(firstCustomer), std::vector<std::string>{firstText});
        EXPECT_EQ(serverTexts(nextCustomer), std::vector<std::string>{nextText});
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, IdentityAdoptionCrashTest,
                         ::testing::Values(AdoptionCase{"visitor-then-quit", false, "QuitThenAnother"},
                                           AdoptionCase{"visitor-then-kill", false, "KillThenAnother"},
                                           AdoptionCase{"visitor-then-heal", false,
                                                        "RoomAndAKillThenAnother"},
                                           AdoptionCase{"visitor-then-quit", true, "QuitThenTheSameCustomer"},
                                           AdoptionCase{"visitor-opens-then-quit", false,
                                                        "OnlyOpenedByTheVisitorQuitThenAnother"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PresentationKill {
    // "killed-at-save", at the `save`-th save of the settings, or "killed-on-return".
    const char* kind;
    int save;
    bool sameCustomerNext;
    const char* name;
};

void PrintTo(const PresentationKill& c, std::ostream* out) { *out << c.name; }

class IdentityPresentationCrashTest : public IdentityCrashTest,
                                      public ::testing::WithParamInterface<PresentationKill> {};

// A visitor writes (refused for want of an address, the text stays stored failed with its resend), and on a
// disk with room the program is killed while a customer is presented: as the settings are first kept (the
// store has changed hands, the settings do not name the customer yet), as they are kept again, or as the
// presentation returns. Presented again, that customer gets the visitor's text once, still failed, and
// nothing of it is lost. Another customer starts clean: nothing of the visitor's shown, stored or sent, and
// their own text goes into a conversation of their own, not the one the visitor's settings held.
TEST_P(IdentityPresentationCrashTest, AKillWhileACustomerIsPresentedLeavesTheVisitorsStoreTheirs) {
    const std::string first = "first.customer@example.test";
    const bool same = GetParam().sameCustomerNext;
    const std::string next = same ? first : "next.customer@example.test";
    const std::string visitorText = "Written by the visitor";
    const std::string nextText = "Opened by " + next;
    const auto save = GetParam().save;
    ASSERT_NO_FATAL_FAILURE(runHost(
        first, GetParam().kind, [](const std::string& line) { return line.starts_with("killed "); }, false,
        save > 0 ? std::vector<std::string>{"--count", std::to_string(save)} : std::vector<std::string>{}));
    const auto left = readStore(storePath());
    ASSERT_TRUE(left.error.empty()) << left.error;
    ASSERT_EQ(storedCount(left, visitorText), 1);
    const auto visitorsConversation =
        UserDefaults(std::make_shared<FileDefaultsBackend>(documents)).string("saveConversationUuID");
    ASSERT_TRUE(visitorsConversation);

    Opened opened;
    ASSERT_NO_FATAL_FAILURE(openChat(next, "write", opened));
    EXPECT_EQ(opened.messages(), std::vector<std::string>{next + "|" + nextText})
        << "sent other than the new text, once";
    EXPECT_EQ(opened.count(visitorText), same ? 1 : 0) << "the visitor's text shown";
    EXPECT_EQ(std::ranges::count(opened.shown, ShownRow{"failed", visitorText}), same ? 1 : 0);
    const auto stored = readStore(storePath());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    EXPECT_EQ(storedCount(stored, visitorText), same ? 1 : 0) << "the visitor's text stored";
    EXPECT_EQ(
        std::ranges::count_if(stored.rows,
                              [&](const StoredRow& row) { return row.content == visitorText && row.failed; }),
        same ? 1 : 0);

    const auto nextCustomer = server->state().findByEmail(next);
    ASSERT_TRUE(nextCustomer);
    EXPECT_EQ(serverTexts(nextCustomer), std::vector<std::string>{nextText});
    if (!same) {
        const auto firstCustomer = server->state().findByEmail(first);
        EXPECT_NE(nextCustomer->conversationUid, *visitorsConversation) << "written into the visitor's";
        expectSentApartFrom(opened, *visitorsConversation,
                            firstCustomer ? std::optional(firstCustomer->customerId) : std::nullopt);
        EXPECT_EQ(serverTexts(firstCustomer), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, IdentityPresentationCrashTest,
    ::testing::Values(PresentationKill{"killed-at-save", 1, true, "FirstSaveThenTheSame"},
                      PresentationKill{"killed-at-save", 1, false, "FirstSaveThenAnother"},
                      PresentationKill{"killed-at-save", 2, true, "SecondSaveThenTheSame"},
                      PresentationKill{"killed-at-save", 2, false, "SecondSaveThenAnother"},
                      PresentationKill{"killed-on-return", 0, true, "ReturnThenTheSame"},
                      PresentationKill{"killed-on-return", 0, false, "ReturnThenAnother"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedHandover {
    // How the first program ends: "queued-then-log-out-" or "queued-then-quit-", then what refuses: "folder"
    // (the documents folder) or "store" (the store file alone).
    const char* kind;
    bool visitorNext;
    const char* name;
};

void PrintTo(const RefusedHandover& c, std::ostream* out) {
    *out << c.name;
}

class IdentityRefusedHandoverCrashTest : public IdentityCrashTest,
                                         public ::testing::WithParamInterface<RefusedHandover> {};

// A customer's text stays queued and the program ends (logged out, or not) with the disk refusing to remove
// or rename anything of the store. In a new program, the next person presented (another customer, or a
// visitor) is sent nothing of the first customer's: neither their text nor their conversation, and the first
// customer's rows are neither shown nor handed over (the mark still names the first customer). The next
// customer's own text is delivered into their own conversation. With the disk writable again, the first
// customer presented in a new program names nothing of the next one's (their conversation or customer id,
// which settings written then may hold) and is shown nothing of theirs.
TEST_P(IdentityRefusedHandoverCrashTest, NothingOfOneCustomerReachesTheNextWhileTheDiskRefusesTheChange) {
    const std::string first = "first.customer@example.test";
    const bool visitorNext = GetParam().visitorNext;
    const std::string next = visitorNext ? "" : "next.customer@example.test";
    const std::string firstText = "Queued for " + first;
    const std::string nextText = "Opened by " + next;
    const std::string_view kind = GetParam().kind;
    const auto refusedPath = kind.ends_with("-folder") ? documents : documents / "Kestrune.db";

    server->state().messageFaults().ignoreTexts(true);
    std::string firstConversation;
    ASSERT_NO_FATAL_FAILURE(runHost(
        first, GetParam().kind,
        [&](const std::string& line) {
            if (line.starts_with("queued ")) firstConversation = line.substr(7);
            return line == "quitting";
        },
        true));
    ASSERT_FALSE(firstConversation.empty());
    // Given back when the test ends, or once the next program has run.
    std::optional<ReadOnlyFolder> refusing(std::in_place, refusedPath, ReadOnlyFolder::Alone{});
    server->state().messageFaults().ignoreTexts(false);

    Opened opened;
    ASSERT_NO_FATAL_FAILURE(openChat(next, visitorNext ? "open" : "write", opened));
    EXPECT_EQ(opened.messages(),
              visitorNext ? std::vector<std::string>{} : std::vector<std::string>{next + "|" + nextText})
        << "sent other than the new text, once";
    const auto firstCustomer = server->state().findByEmail(first);
    expectSentApartFrom(opened, firstConversation,
                        firstCustomer ? std::optional(firstCustomer->customerId) : std::nullopt);
    EXPECT_EQ(opened.count(firstText), 0) << "shown to the next";
    EXPECT_EQ(serverTexts(firstCustomer), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(
        documents / ("Kestrune.db-customer-" + CustomUserDefaultChat::addressDigest(first))))
        << "the first customer's store was handed over with their rows in it";
    if (visitorNext) return;
    const auto nextCustomer = server->state().findByEmail(next);
    ASSERT_TRUE(nextCustomer);
    EXPECT_EQ(serverTexts(nextCustomer), std::vector<std::string>{nextText});

    refusing.reset();
    Opened again;
    ASSERT_NO_FATAL_FAILURE(openChat(first, "write", again));
    expectSentApartFrom(again, nextCustomer->conversationUid, nextCustomer->customerId);
    EXPECT_EQ(again.count(nextText), 0) << "the next customer's text shown to the first";
    EXPECT_EQ(serverTexts(nextCustomer), std::vector<std::string>{nextText});
    const auto stored = readStore(storePath());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    EXPECT_EQ(storedCount(stored, nextText), 0) << "the next customer's text stored for the first";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, IdentityRefusedHandoverCrashTest,
    ::testing::Values(RefusedHandover{"queued-then-log-out-folder", false, "LogOutFolderThenAnother"},
                      RefusedHandover{"queued-then-log-out-folder", true, "LogOutFolderThenAVisitor"},
                      RefusedHandover{"queued-then-log-out-store", false, "LogOutStoreFileThenAnother"},
                      RefusedHandover{"queued-then-quit-folder", false, "QuitFolderThenAnother"},
                      RefusedHandover{"queued-then-quit-store", false, "QuitStoreFileThenAnother"}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeptLogOut {
    // How the first customer's log-out was kept from the settings: "refused-log-out-settings" (their folder
    // refuses from the log-out into the next customer's session), "refused-log-out-documents" (the documents
    // folder alone refuses), "refused-log-out-downloads" (the documents folder and every folder of the
    // downloads, where the first customer opened an agent's document), or "killed-at-log-out" (the program
    // killed at the log-out's first save of them, nobody presented after).
    const char* kind;
    // The next customer's settings reached the disk: the chat opened from a notification is theirs.
    bool actsForNext;
    const char* name;
};

void PrintTo(const KeptLogOut& c, std::ostream* out) {
    *out << c.name;
}

class IdentityNotificationCrashTest : public IdentityCrashTest,
                                      public ::testing::WithParamInterface<KeptLogOut> {};

// A customer writes and logs out while the disk refuses to change either the settings or the store's mark
// (the next customer is presented and writes, and the program quits, the disk healing after it), or while the
// program is killed. A new program opens the chat from a notification: it never acts for the customer who
// logged out (their conversation neither shown nor written in, nothing sent as them) and never hands the
// store kept for whoever is presented next to anyone. It joins on the host's channel whoever it acts for.
// Where the settings took the next customer it acts for them; where they still name the first, nobody can be
// told apart as presented last: the store waits for whoever is presented, and what is typed can be neither
// sent nor kept, so the composer takes none of it and says why, rather than show it on its way until the
// program ends. A document the first customer opened, which their log-out could neither remove nor list, is
// gone once that chat has taken the store for the next customer, and stays gone when the next customer is
// presented in another program.
TEST_P(IdentityNotificationCrashTest, AChatOpenedFromANotificationNeverActsForACustomerWhoLoggedOut) {
    const std::string first = "first.customer@example.test";
    const std::string next = "next.customer@example.test";
    const std::string firstText = "Written by " + first;
    const std::string nextText = "Written by " + next;
    const std::string typed = "Opened from a notification";
    const auto settingsFolder = scratch / "settings";
    const std::string kind = GetParam().kind;
    const bool nextPresented = kind.starts_with("refused-");
    const bool downloads = kind.ends_with("-downloads");
    const std::string document =
        "%PDF-1.4\n% the agent's document for " + first + "\n" + std::string(2000, 'x');
    ASSERT_NO_FATAL_FAILURE(runHost(
        first, kind,
        [&](const std::string& line) {
            if (downloads && line == "delivered") sendAgentsDocument(first, document);
            return line == "quitting" || line.starts_with("killed at save 1: ");
        },
        nextPresented, {"--settings", settingsFolder.string()}));
    {
        // Taken over from the program that left it, and given back before the next one runs.
        std::vector<std::unique_ptr<ReadOnlyFolder>> refused;
        if (kind.ends_with("-settings")) {
            refused.push_back(std::make_unique<ReadOnlyFolder>(settingsFolder));
        } else if (kind.ends_with("-documents") || downloads) {
            std::vector<std::filesystem::path> folders{documents, documents / "ChatFiles"};
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator it(folders.back(), error), end;
                 !error && it != end; it.increment(error))
                if (it->is_directory()) folders.push_back(it->path());
            for (const auto& folder : folders)
                refused.push_back(std::make_unique<ReadOnlyFolder>(folder, ReadOnlyFolder::Alone{}));
        }
    }
    if (downloads) {
        ASSERT_EQ(filesHolding(document).size(), 1u) << "the disk let go of the opened document";
    }
    const auto firstCustomer = server->state().findByEmail(first);
    const auto nextCustomer = server->state().findByEmail(next);
    ASSERT_TRUE(firstCustomer && (nextCustomer || !nextPresented));
    // With the agent's document after the first customer's text, where it was sent.
    const auto firstsConversation =
        downloads ? std::vector<std::string>{firstText, "agentdoc.pdf"} : std::vector<std::string>{firstText};
    ASSERT_EQ(serverTexts(firstCustomer), firstsConversation);

    Opened opened;
    ASSERT_NO_FATAL_FAILURE(openChat("", "notification", opened, {"--settings", settingsFolder.string()}));
    EXPECT_TRUE(opened.online) << "the chat did not join: " << opened.offline;
    EXPECT_EQ(opened.count(firstText), 0) << "the customer who logged out is shown their conversation";
    expectSentApartFrom(opened, firstCustomer->conversationUid, firstCustomer->customerId);
    EXPECT_EQ(serverTexts(firstCustomer), firstsConversation) << "written in as the one who left";
    EXPECT_TRUE(std::filesystem::exists(
        documents /
        ("Kestrune.db-customer-" + CustomUserDefaultChat::addressDigest(nextPresented ? next : first))))
        << "the store kept for whoever is presented next was handed to another";
    if (GetParam().actsForNext) {
        EXPECT_EQ(opened.count(nextText), 1);
        EXPECT_EQ(serverTexts(nextCustomer), (std::vector<std::string>{nextText, typed}));
        if (!downloads) return;
        EXPECT_EQ(filesHolding(document), std::vector<std::filesystem::path>{})
            << "the first customer's document stayed after the chat opened from a notification";
        Opened presented;
        ASSERT_NO_FATAL_FAILURE(openChat(next, "open", presented));
        EXPECT_EQ(presented.count(firstText), 0);
        EXPECT_EQ(presented.count(nextText), 1);
        EXPECT_EQ(filesHolding(document), std::vector<std::filesystem::path>{})
            << "the first customer's document stayed after the next customer's presentation";
        return;
    }
    EXPECT_EQ(opened.count(nextText), 0) << "shown for nobody";
    if (nextCustomer) EXPECT_EQ(serverTexts(nextCustomer), std::vector<std::string>{nextText});
    const auto stored = readStore(storePath());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    EXPECT_EQ(storedCount(stored, nextText), nextPresented ? 1 : 0)
        << "the next customer's store was not kept";
    EXPECT_EQ(storedCount(stored, typed), 0) << "written into the store kept for whoever is next, for nobody";
    EXPECT_EQ(opened.count(typed), 0) << "shown, for nobody, as on its way or failed";
    EXPECT_TRUE(opened.messages().empty()) << "sent for nobody";
    EXPECT_EQ(std::ranges::count(opened.said, std::string(ChatViewController::nobodySignedInText)), 1)
        << "the composer did not say why it took nothing";
}

INSTANTIATE_TEST_SUITE_P(Refusals, IdentityNotificationCrashTest,
                         ::testing::Values(KeptLogOut{"refused-log-out-settings", false, "SettingsFolder"},
                                           KeptLogOut{"refused-log-out-documents", true, "DocumentsFolder"},
                                           KeptLogOut{"refused-log-out-downloads", true, "DocumentsFolderWithDownloads"},
                                           KeptLogOut{"killed-at-log-out", false, "KilledAtTheLogOut"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvane::testing
