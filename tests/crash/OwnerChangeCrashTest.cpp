// A change of owner cut short, and whoever the next start presents. A visitor records a voice message and sends
// a document, and the program ends before the widget has read either file: their rows wait, failed, for a
// resend that reads the recording and the document's copy from the widget's folders. Then a change of owner
// runs in a program of its own and is killed right after one of its steps on disk, as the code names them
// (the host reports each), or runs whole: a visitor who signs in and keeps the store, that customer followed by
// another, that customer's log-out, and a chat opened from a notification that hands a store a log-out could
// not remove to the customer the settings name. Or a step the disk refuses, and a quit. What the program left
// (the documents, the settings and the server's state) is started from again for each of: the store's previous
// owner, its new one, someone else (a visitor, or another customer), and a chat opened from a notification.
// Whoever the store is then (a visitor's is anyone's who is presented), and still holds the rows, finds each
// row once and sends it once with its file's bytes; anyone else is shown none of it and sends nothing.

#include "crash/CrashDocuments.h"
#include "crash/CrashHarness.h"

#include "entry/CustomUserDefaultChat.h"
#include "entry/StoreHandover.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "support/ReadOnlyFolder.h"
#include "support/StoredFileBytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

// The document the visitor leaves (CrashDocuments.h), and the text left queued beside it.
constexpr int leftDocument = 7;
const std::string leftText = "Left by the visitor";

const std::string firstCustomer = "first.customer@example.test";
const std::string nextCustomer = "next.customer@example.test";
const std::string anotherCustomer = "another.customer@example.test";

// A change of owner, carried out by the host kind that cuts it.
enum class Change { signIn, anotherCustomer, logOut, notification };

// Whoever starts the chat after the change was cut.
enum class Next { previousOwner, newOwner, someoneElse, notification };

class OwnerChangeCrashTest : public HostCrashTest {
  protected:
    void SetUp() override {
        chatserver::ServerConfig config;
        config.dataDirectory = (scratch / "server").string();
        startServer(config);
    }

    // Where the hosts keep their settings: a folder apart, unless they keep them among the documents.
    fs::path settings() const { return scratch / "settings"; }
    bool settingsApart = true;

    // Runs the identity host with `kind` for `email` (empty: a visitor) until `onLine` says the run is over.
    void run(const std::string& kind, const std::string& email, const std::function<bool(const std::string&)>& onLine,
             std::vector<std::string> more = {}) {
        if (settingsApart) more.insert(more.end(), {"--settings", settings().string()});
        runHostOnce(
            IDENTITY_CRASH_HOST_PATH, kind, [&](const std::string& line, HostProcess&) { return onLine(line); }, email,
            more);
    }

    // What a program left, kept under `name` for later programs to start from: the documents, the settings
    // and the server's state.
    void keep(const std::string& name) {
        const auto kept = scratch / "kept" / name;
        restartServer([&] {
            fs::remove_all(kept);
            fs::create_directories(kept);
            for (const auto& [from, to] : folders(kept)) fs::copy(from, to, fs::copy_options::recursive);
        });
    }
    void restore(const std::string& name) {
        const auto kept = scratch / "kept" / name;
        restartServer([&] {
            for (const auto& [to, from] : folders(kept)) {
                fs::remove_all(to);
                fs::copy(from, to, fs::copy_options::recursive);
            }
        });
    }
    // Each folder a program leaves, with where it is kept in `kept`.
    std::vector<std::pair<fs::path, fs::path>> folders(const fs::path& kept) const {
        fs::create_directories(settings());
        return {{documents, kept / "documents"},
                {settings(), kept / "settings"},
                {serverConfig_.dataDirectory, kept / "server"}};
    }

    // The visitor leaves a text, a voice message and a document unsent; what the program left is kept as "left".
    void leaveUnsentFiles() {
        // The text stays queued, unanswered: sent alone, it is held at the server (which would refuse a visitor's
        // at once, for want of an address), and the flushes that carry it are ignored.
        auto& faults = server->state().messageFaults();
        faults.hold("NewChat");
        faults.ignoreTexts(true);
        ASSERT_NO_FATAL_FAILURE(run("leave-unsent-files", "", [](const std::string& line) { return line == "left files"; },
                                    {"--count", std::to_string(leftDocument), "--files", (scratch / "files").string()}));
        faults.ignoreTexts(false);
        faults.release("NewChat");
        std::error_code error;
        for (fs::recursive_directory_iterator it(documents / "Recordings", error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file()) {
                std::ifstream in(it->path(), std::ios::binary);
                recording = std::string(std::istreambuf_iterator<char>(in), {});
            }
        ASSERT_FALSE(recording.empty()) << "no recording left";
        ASSERT_NO_FATAL_FAILURE(keep("left"));
    }

    // From what the visitor left, the first customer takes the store and logs out while the documents folder
    // refuses, and the next customer is presented; the program quits, and the folder is given back. Kept as
    // "logged out": the settings name the next customer, and the mark the first, whose store is still there.
    void logOutWhileTheStoreStaysThenPresentTheNext() {
        ASSERT_NO_FATAL_FAILURE(restore("left"));
        ASSERT_NO_FATAL_FAILURE(run("documents-refused-at-log-out-then-next", firstCustomer,
                                    [](const std::string& line) { return line == "quitting"; },
                                    {"--next", nextCustomer}));
        { ReadOnlyFolder givenBack(documents, ReadOnlyFolder::Alone{}); }
        const auto left = whatIsLeft();
        ASSERT_TRUE(left.rowsHeld && left.mark.digest == CustomUserDefaultChat::addressDigest(firstCustomer))
            << "the log-out's store went";
        ASSERT_NO_FATAL_FAILURE(keep("logged out"));
    }

    // What the change left: whose the mark says the store is, and whether the left rows are still in it.
    struct Left {
        StoreMark mark;
        bool rowsHeld = false;
    };
    Left whatIsLeft() const {
        FileManager::defaultManager().setDocumentsRoot(documents);
        Left left{.mark = readStoreMark(FileManager::defaultManager())};
        const auto stored = readStore((documents / "Kestrune.db").string());
        // The voice message's row is stored at its Send; the document's, where no screen stored it yet, is the
        // Send's record beside its copy, which goes where the row goes.
        left.rowsHeld = std::ranges::any_of(
            stored.rows, [](const StoredRow& row) { return row.content.starts_with("recording_"); });
        return left;
    }

    // Whether a file with the left recording's bytes lies anywhere in the widget's recordings folder.
    bool holdsTheRecording() const {
        std::error_code error;
        for (fs::recursive_directory_iterator it(documents / "Recordings", error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file()) continue;
            std::ifstream in(it->path(), std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) == recording) return true;
        }
        return false;
    }

    // What a chat opened after the change did: whom it acts for (an address, or none), whether the store was
    // kept from it, the file rows of the customer's it showed (provisional id, name, and whether the server has
    // it), and each file message it sent (provisional id, the server's name for the file, the address).
    struct Opened {
        std::string actingFor;
        bool withheld = false;
        struct Shown {
            std::string id;
            std::string name;
            bool delivered = false;
        };
        std::vector<Shown> shown;
        struct Sent {
            std::string tempChatId;
            std::string storedName;
            std::string email;
        };
        std::vector<Sent> sent;
        // The address each send of the left text went out under.
        std::vector<std::string> textSent;
    };
    void open(const std::string& email, bool fromNotification, Opened& opened) {
        ASSERT_NO_FATAL_FAILURE(run(
            fromNotification ? "resend-left-files-from-a-notification" : "resend-left-files", email,
            [&](const std::string& line) {
                if (line.starts_with("acting for ")) {
                    const auto state = line.rfind(' ');
                    opened.actingFor = line.substr(11, state - 11);
                    opened.withheld = line.substr(state + 1) == "withheld";
                }
                if (line.starts_with("left ")) {
                    // "left ID STATE NAME"
                    const auto state = line.find(' ', 5);
                    const auto name = line.find(' ', state + 1);
                    opened.shown.push_back({line.substr(5, state - 5), line.substr(name + 1),
                                            line.substr(state + 1, name - state - 1) == "sent"});
                }
                // "sent ADDRESS|TEXT|CONVERSATION|CUSTOMER"
                if (line.starts_with("sent ") && line.find("|" + leftText + "|") != std::string::npos)
                    opened.textSent.push_back(line.substr(5, line.find('|') - 5));
                if (line.starts_with("file sent ")) {
                    // "file sent ID|STORED-NAME|ADDRESS"
                    const auto first = line.find('|');
                    const auto second = line.find('|', first + 1);
                    opened.sent.push_back({line.substr(10, first - 10), line.substr(first + 1, second - first - 1),
                                           line.substr(second + 1)});
                }
                return line == "done";
            }));
    }

    // Whether the store the change left is the one `opened` acts for, with the rows in it: a customer's for that
    // customer, a visitor's for anyone presented.
    static bool rowsAreTheirs(const Opened& opened, const Left& left) {
        const auto digest = CustomUserDefaultChat::addressDigest(opened.actingFor);
        return left.rowsHeld && !opened.withheld &&
               (left.mark.kind == StoreMark::Kind::visitor ||
                (left.mark.kind == StoreMark::Kind::customer && left.mark.digest == digest));
    }

    // Whether what `opened` did is sound: where the rows are `theirs`, each is shown once, and uploaded once with
    // its file's bytes, its message going out by the address the chat acts for: once where the server took it
    // (a refused one is the chat's to send again, with the same upload); otherwise nothing of them is shown or
    // sent.
    // How many times the server holds the left text in the conversation of each customer it knows.
    std::map<std::string, long> leftTextAtTheServer() const {
        std::map<std::string, long> held;
        for (const auto& email : {firstCustomer, nextCustomer, anotherCustomer}) {
            const auto conversation = server->state().findByEmail(email);
            if (!conversation) continue;
            const auto messages = server->state().messagesAfter(conversation->conversationUid, 0);
            if (const auto count = std::ranges::count(messages, std::optional(leftText), &ConversationsByUUID::content))
                held[email] = count;
        }
        return held;
    }

    // `before`: where the server held the left text before the chat was opened (a change carried out in the
    // program that was cut may have sent it).
    void expectLeftRows(const Opened& opened, bool theirs, const std::string& who,
                        const std::map<std::string, long>& before) const {
        const auto atTheServer = leftTextAtTheServer();
        if (!theirs) {
            EXPECT_TRUE(opened.shown.empty()) << who << " was shown rows of another's store";
            EXPECT_TRUE(opened.sent.empty()) << who << " sent files of another's store";
            EXPECT_TRUE(opened.textSent.empty()) << who << " sent the text of another's store";
            EXPECT_EQ(atTheServer, before) << "the server took the text of another's store from " << who;
            return;
        }
        // The text goes under the address the chat acts for alone: where that is a customer's, the server holds it
        // once, in their conversation, and it goes once, never again once answered (a program cut before its
        // answer was kept sends it again, under the same provisional id); a visitor's the server leaves unanswered
        // for want of an address, and each periodic flush sends it again until it fails.
        const bool customers = CustomUserDefaultChat::namesCustomer(opened.actingFor);
        if (customers) {
            EXPECT_LE(opened.textSent.size(), 1u) << who << " sent the text " << opened.textSent.size() << " times";
        }
        if (before.empty()) {
            EXPECT_FALSE(opened.textSent.empty()) << who << " did not send the text";
        }
        for (const auto& email : opened.textSent) EXPECT_EQ(email, opened.actingFor) << who << " sent the text as another";
        const auto expected =
            customers ? std::map<std::string, long>{{opened.actingFor, 1}} : std::map<std::string, long>{};
        EXPECT_EQ(atTheServer, expected) << "where the server holds the text of " << who << "'s chat";
        const auto text = std::ranges::find(opened.shown, leftText, &Opened::Shown::name);
        ASSERT_NE(text, opened.shown.end()) << who << " was not shown the text";
        EXPECT_EQ(text->delivered, customers);
        ASSERT_EQ(opened.shown.size(), 3u)
            << who << " was not shown the text, the voice message and the document, once each";
        for (const auto& row : opened.shown) {
            if (row.name == leftText) continue;
            std::set<std::string> uploads;
            std::size_t sends = 0;
            for (const auto& sent : opened.sent) {
                if (sent.tempChatId != row.id) continue;
                ++sends;
                uploads.insert(sent.storedName);
                EXPECT_EQ(sent.email, opened.actingFor) << who << " sent " << row.name << " as another";
            }
            ASSERT_EQ(uploads.size(), 1u) << who << " uploaded " << row.name << " " << uploads.size() << " times";
            if (row.delivered) {
                EXPECT_EQ(sends, 1u) << who << " sent " << row.name << " " << sends << " times";
            }
            const auto bytes = storedFileBytes(server->state(), *uploads.begin());
            const auto& expected =
                row.name.starts_with("recording_") ? recording : crashdocuments::contentOf(leftDocument);
            EXPECT_TRUE(bytes && *bytes == expected) << who << " sent " << row.name << " without its file's bytes";
        }
    }

    // Starts from what was kept as `kept` for each one who may come next, and checks what each did: the rows are
    // theirs where `theirs` says so. What the chat opened from a notification did is left in
    // `fromNotification`.
    void startEachNext(const std::string& kept, const std::function<bool(Next, const Opened&)>& theirs,
                       const std::string& previous, const std::string& next, const std::string& cut,
                       Opened& fromNotification) {
        // Someone else: a visitor, where neither owner is one, or another customer.
        const auto someoneElse = previous.empty() || next.empty() ? anotherCustomer : std::string();
        for (const auto who : {Next::previousOwner, Next::newOwner, Next::someoneElse, Next::notification}) {
            const auto email = who == Next::previousOwner ? previous : who == Next::newOwner ? next : someoneElse;
            const auto label = cut + ", then " +
                               (who == Next::notification ? std::string("a chat opened from a notification")
                                                          : email.empty() ? std::string("a visitor") : email);
            SCOPED_TRACE(label);
            ASSERT_NO_FATAL_FAILURE(restore(kept));
            const auto before = leftTextAtTheServer();
            Opened opened;
            ASSERT_NO_FATAL_FAILURE(open(email, who == Next::notification, opened));
            const bool rowsTheirs = theirs(who, opened);
            expectLeftRows(opened, rowsTheirs, label, before);
            // Someone presented whose the rows are not had the store they lie in removed with its files, as after
            // a change the disk allowed: nothing of them is left where no screen shows it. A chat opened from a
            // notification that acts for nobody keeps it away, for whoever is presented next.
            if (!rowsTheirs && who != Next::notification) {
                EXPECT_FALSE(whatIsLeft().rowsHeld) << label << ": the rows are left in the store";
                EXPECT_FALSE(holdsTheRecording()) << label << ": the recording is left in the widget's folders";
            }
            if (who == Next::notification) fromNotification = std::move(opened);
        }
    }

    std::string recording;
};

struct CutCase {
    Change change;
    // The steps this case cuts after: from `first`, every `stride`-th, until the change runs whole.
    int first;
    int stride;
    const char* name;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class OwnerChangeCutCrashTest : public OwnerChangeCrashTest, public ::testing::WithParamInterface<CutCase> {};

// The change is cut right after each of its steps in turn, as many as the code takes, and once it runs whole.
TEST_P(OwnerChangeCutCrashTest, WhoeverComesNextFindsEachLeftRowsFileWhereItsOwnerLooksAndNoOneElseSeesIt) {
    const auto change = GetParam().change;
    ASSERT_NO_FATAL_FAILURE(leaveUnsentFiles());
    // The store's owner before the change and after it; the customer who takes the visitor's store first.
    const auto previous = change == Change::signIn ? std::string() : firstCustomer;
    const auto next = change == Change::signIn    ? firstCustomer
                      : change == Change::logOut ? std::string()
                                                 : nextCustomer;
    const std::string kind = change == Change::signIn            ? "cut-sign-in"
                             : change == Change::anotherCustomer ? "cut-another-customer"
                             : change == Change::logOut          ? "cut-log-out"
                                                                 : "cut-notification";
    // Where the change starts from: what the visitor left; for a notification's, what a log-out that could not
    // remove the first customer's store left once the next customer was presented.
    const auto start = change == Change::notification ? "logged out" : "left";
    if (change == Change::notification) {
        ASSERT_NO_FATAL_FAILURE(logOutWhileTheStoreStaysThenPresentTheNext());
    }
    for (int step = GetParam().first;; step += GetParam().stride) {
        ASSERT_NO_FATAL_FAILURE(restore(start));
        std::vector<std::string> steps;
        bool whole = false;
        ASSERT_NO_FATAL_FAILURE(run(
            kind, firstCustomer,
            [&](const std::string& line) {
                if (line.starts_with("step ")) steps.push_back(line.substr(5));
                whole = line.starts_with("uncut ");
                return whole || line.starts_with("cut after ");
            },
            {"--count", std::to_string(step), "--next", nextCustomer}));
        // A change of fewer steps was run whole already.
        if (whole && static_cast<int>(steps.size()) + 1 < step) break;
        const auto cut = whole ? std::string("the whole change") : "a kill after " + steps.back();
        SCOPED_TRACE(cut);
        const auto left = whatIsLeft();
        if (change == Change::signIn) {
            // From the first step on, the store and the visitor's files are the customer's.
            EXPECT_EQ(left.mark.digest, CustomUserDefaultChat::addressDigest(firstCustomer));
            EXPECT_TRUE(left.rowsHeld);
        }
        ASSERT_NO_FATAL_FAILURE(keep("cut"));
        Opened fromNotification;
        ASSERT_NO_FATAL_FAILURE(startEachNext(
            "cut", [&](Next, const Opened& opened) { return rowsAreTheirs(opened, left); }, previous, next, cut,
            fromNotification));
        if (whole) break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OwnerChangeCutCrashTest,
    ::testing::Values(CutCase{Change::signIn, 1, 2, "SignInOdd"}, CutCase{Change::signIn, 2, 2, "SignInEven"},
                      CutCase{Change::anotherCustomer, 1, 4, "AnotherCustomer1"},
                      CutCase{Change::anotherCustomer, 2, 4, "AnotherCustomer2"},
                      CutCase{Change::anotherCustomer, 3, 4, "AnotherCustomer3"},
                      CutCase{Change::anotherCustomer, 4, 4, "AnotherCustomer4"},
                      CutCase{Change::logOut, 1, 2, "LogOutOdd"}, CutCase{Change::logOut, 2, 2, "LogOutEven"},
                      CutCase{Change::notification, 1, 2, "NotificationOdd"},
                      CutCase{Change::notification, 2, 2, "NotificationEven"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every step the code lists is one that some change takes, and so is cut above: a step added later is too.
TEST_F(OwnerChangeCrashTest, EveryStepTheCodeListsIsTakenBySomeChange) {
    ASSERT_NO_FATAL_FAILURE(leaveUnsentFiles());
    std::set<std::string> taken;
    for (const std::string kind : {"cut-sign-in", "cut-another-customer", "cut-log-out"}) {
        ASSERT_NO_FATAL_FAILURE(restore("left"));
        ASSERT_NO_FATAL_FAILURE(run(
            kind, firstCustomer,
            [&](const std::string& line) {
                if (line.starts_with("step ")) taken.insert(line.substr(5));
                return line.starts_with("uncut ");
            },
            {"--count", "1000", "--next", nextCustomer}));
    }
    ASSERT_NO_FATAL_FAILURE(logOutWhileTheStoreStaysThenPresentTheNext());
    ASSERT_NO_FATAL_FAILURE(run(
        "cut-notification", "",
        [&](const std::string& line) {
            if (line.starts_with("step ")) taken.insert(line.substr(5));
            return line.starts_with("uncut ");
        },
        {"--count", "1000"}));
    auto listed = CustomUserDefaultChat::logOutSteps();
    for (const auto step : storeHandoverSteps()) listed.push_back(step);
    for (const auto step : listed) EXPECT_TRUE(taken.contains(std::string(step))) << "no change takes: " << step;
}

struct RefusedChange {
    // "documents-refused-at-sign-in": the documents folder refuses while the customer signs in (the renames in
    // the widget's folders would succeed); "recordings-refused-at-sign-in": the recordings folder alone does
    // (the visitor's recordings cannot move), or "outgoing-refused-at-sign-in" the outgoing folder (nor their
    // document's copy); "settings-refused-at-sign-in": the settings folder does, with its
    // file (the settings cannot take the customer); "store-refused-at-log-out": the store file, and the settings,
    // refuse the customer's log-out.
    const char* kind;
    // The settings are kept in a folder apart, which takes what the sign-in writes; or among the documents.
    bool settingsApart;
    // Who is to find the rows: the store's previous owner, its new one, someone else, and a chat opened from a
    // notification.
    bool previousOwner;
    bool newOwner;
    bool someoneElse;
    bool notification;
    const char* name;
};

void PrintTo(const RefusedChange& c, std::ostream* out) { *out << c.name; }

class OwnerChangeRefusedCrashTest : public OwnerChangeCrashTest,
                                    public ::testing::WithParamInterface<RefusedChange> {};

// The disk refuses a step of the change, and the program quits, refusing until it has ended. A sign-in the
// documents folder refused changed nothing on disk: the store and the visitor's files are still the visitor's,
// taken by whoever is presented, where the settings could not take the customer either; where they did, the
// visitor's conversation is that customer's, presented again or acting for them in a chat opened from a
// notification, and nobody else's. A sign-in that could not move the visitor's recordings left the store and
// every file of the visitor's the customer's: they find them, presented again or in a chat opened from a
// notification, and nobody else does. A log-out that could neither remove the store nor empty the settings
// left the customer's files with the store: presented again, they send each row with its file, and nobody
// else sees any of it.
TEST_P(OwnerChangeRefusedCrashTest, WhoeverComesNextFindsEachLeftRowsFileWhereItsOwnerLooks) {
    const auto& c = GetParam();
    const std::string kind = c.kind;
    const bool signIn = kind.ends_with("-refused-at-sign-in");
    const auto recordings = documents / "Recordings";
    settingsApart = c.settingsApart;
    ASSERT_NO_FATAL_FAILURE(leaveUnsentFiles());
    ASSERT_NO_FATAL_FAILURE(run(kind, firstCustomer, [](const std::string& line) { return line == "quitting"; }));
    const bool settingsRefused = kind.starts_with("settings-");
    const auto refused = kind.starts_with("documents-")    ? documents
                         : kind.starts_with("recordings-") ? recordings
                         : kind.starts_with("outgoing-")   ? documents / "Outgoing"
                                                           : documents / "Kestrune.db";
    {
        // Given back before the next program.
        std::optional<ReadOnlyFolder> givenBack;
        if (!settingsRefused) givenBack.emplace(refused, ReadOnlyFolder::Alone{});
        std::optional<ReadOnlyFolder> settingsFolder;
        if (!signIn || settingsRefused) settingsFolder.emplace(settings());
    }
    const auto left = whatIsLeft();
    ASSERT_TRUE(left.rowsHeld);
    EXPECT_EQ(left.mark.digest, kind.starts_with("documents-") ? std::string()
                                                                : CustomUserDefaultChat::addressDigest(firstCustomer))
        << "whose the store is";
    if (signIn && !settingsRefused) {
        // What the refusal kept where it was: the folder refused, or every folder where the mark could not move.
        for (const auto& folder : {recordings, documents / "Outgoing"})
            if (kind.starts_with("documents-") || folder == refused) {
                EXPECT_TRUE(fs::exists(folder / "visitor")) << "the visitor's files moved out of " << folder;
            }
    }
    ASSERT_NO_FATAL_FAILURE(keep("refused"));
    Opened fromNotification;
    ASSERT_NO_FATAL_FAILURE(startEachNext(
        "refused",
        [&](Next who, const Opened&) {
            return who == Next::previousOwner ? c.previousOwner
                   : who == Next::newOwner    ? c.newOwner
                   : who == Next::someoneElse ? c.someoneElse
                                              : c.notification;
        },
        signIn ? std::string() : firstCustomer, signIn ? firstCustomer : std::string(), c.name, fromNotification));
    // Whom the settings name, or nobody.
    EXPECT_EQ(fromNotification.actingFor, signIn && c.settingsApart && !settingsRefused ? firstCustomer : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OwnerChangeRefusedCrashTest,
    ::testing::Values(
        RefusedChange{"documents-refused-at-sign-in", false, true, true, true, true, "SignInDocumentsFolder"},
        RefusedChange{"documents-refused-at-sign-in", true, false, true, false, true,
                      "SignInDocumentsFolderSettingsApart"},
        RefusedChange{"recordings-refused-at-sign-in", true, false, true, false, true, "SignInRecordingsFolder"},
        RefusedChange{"outgoing-refused-at-sign-in", true, false, true, false, true, "SignInOutgoingFolder"},
        // The store and the visitor's files are the customer's; a chat opened from a notification acts for nobody,
        // as the settings on disk name nobody, and is kept from it.
        RefusedChange{"settings-refused-at-sign-in", true, false, true, false, false, "SignInSettingsFolder"},
        RefusedChange{"store-refused-at-log-out", true, true, false, false, false, "LogOutStoreFileAndSettings"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvane::testing
