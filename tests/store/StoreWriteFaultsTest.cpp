// A write that fails (a full disk, an I/O error) fails its whole transaction and nothing else: a short
// conversation is stored once with no fault, and then once for every write it makes, with that write
// failing. Each step that fails leaves the store and the sync point exactly as they were, is tried again at
// once and then succeeds, and from there the store is the same as in the run without a fault.

#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "store/StoreConnection.h"
#include "store/StoreFixture.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/WriteFaults.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

using namespace zorvane;
using zorvane::testing::ScopedFileSizeLimit;
using zorvane::testing::StoreTest;
using zorvane::testing::TestEnvironment;
using zorvane::testing::WriteFaults;

namespace {

const std::string conversation = "CONV";

ConversationsByUUID agentMessage(std::int64_t id, std::string content, std::string timestamp) {
    auto m = StoreTest::message(id, std::nullopt, std::move(content), std::move(timestamp));
    m.isFromWidget = false;
    return m;
}

ConversationsByUUID customerMessage(std::int64_t id, std::string tempChatId, std::string content,
                                    std::string timestamp) {
    auto m = StoreTest::message(id, std::move(tempChatId), std::move(content), std::move(timestamp));
    m.isFromWidget = true;
    return m;
}

NewChatMessage queued(const std::string& tempChatId, const std::string& text) {
    return NewChatMessage{.tempChatId = tempChatId, .message = text, .conversationUId = conversation, .type = "text"};
}

// One commit of the conversation, as the chat screen makes it; whether the store says it was kept. The
// server ids of the messages it receives.
struct Step {
    const char* what;
    std::function<bool(DatabaseChat&)> run;
    std::vector<std::int64_t> received = {};
};

// A customer's text: its row and its queued copy, in one commit.
bool sendText(DatabaseChat& store, const std::string& tempChatId, const std::string& text, const char* at) {
    return store.runInTransaction([&] {
        store.saveChatIntoData(false, 1, customerMessage(0, tempChatId, text, at));
        store.SaveNewChatTemprory(1, queued(tempChatId, text));
    });
}

std::vector<Step> conversationSteps(const std::string& path) {
    return {
        {"the store is made", [](DatabaseChat& s) { return s.tryCreateChatDatabase().ok(); }},
        {"a customer's text", [](DatabaseChat& s) { return sendText(s, "T1", "hello", "2024-03-05T14:00:00"); }},
        {"its acknowledgement", [](DatabaseChat& s) { return s.tryDeleteUnSendNewChatUsingTempId("T1").ok(); }},
        {"its echo",
         [](DatabaseChat& s) {
             return s.trySaveChatIntoData(false, 1, customerMessage(101, "T1", "hello", "2024-03-05T14:00:01")).ok();
         },
         {101}},
        {"an agent's text",
         [](DatabaseChat& s) {
             return s.trySaveChatIntoData(true, 1, agentMessage(102, "hi there", "2024-03-05T14:00:05")).ok();
         },
         {102}},
        {"its read receipt", [](DatabaseChat& s) { return s.runInTransaction([&] { s.updateSeenState(102, true); }); }},
        {"a history page",
         [](DatabaseChat& s) {
             return s.runInTransaction([&] {
                 for (std::int64_t id = 90; id < 94; ++id)
                     s.saveChatIntoData(true, 2, agentMessage(id, "old " + std::to_string(id),
                                                              "2024-03-04T10:00:0" + std::to_string(id - 90)));
                 s.deleteUnSendNewChatUsingTempId("T0");
                 s.saveChatIntoData(true, 2, customerMessage(94, "T0", "earlier", "2024-03-04T10:00:05"));
                 (void)s.pairResolutionRecords(conversation);
             });
         },
         {90, 91, 92, 93, 94}},
        {"a text typed offline", [](DatabaseChat& s) { return sendText(s, "T2", "anyone?", "2024-03-05T14:01:00"); }},
        {"the bulk reply to its flush",
         [](DatabaseChat& s) {
             return s.runInTransaction([&] {
                 s.deleteUnSendNewChatUsingTempId("T2");
                 s.saveChatIntoData(false, 1, customerMessage(103, "T2", "anyone?", "2024-03-05T14:01:02"));
             });
         },
         {103}},
        {"a sync reply",
         [](DatabaseChat& s) {
             return s.runInTransaction([&] {
                 s.saveChatIntoData(true, 1, agentMessage(104, "missed one", "2024-03-05T14:02:00"));
                 s.saveChatIntoData(true, 1, agentMessage(105, "missed two", "2024-03-05T14:02:01"));
                 DatabaseChat::passSyncPoint(106);
             });
         },
         {104, 105}},
        {"an attachment's row and its upload",
         [](DatabaseChat& s) {
             auto row = customerMessage(0, "F1", "photo.png", "2024-03-05T14:03:00");
             row.type = "file";
             row.files = std::vector<FileDataModel>{{.url = "photo.png", .type = "image", .isLocalFile = true}};
             return s.runInTransaction([&] {
                 s.saveChatIntoData(false, 1, row);
                 s.saveUploadsInFlight({"F1"}, conversation);
             });
         }},
        {"the upload's outcome",
         [](DatabaseChat& s) {
             const UploadNewFilesData file{.documentName = "srv-photo.png", .documentType = "image",
                                           .tempChatId = "F1", .documentOrignalName = "photo.png"};
             return s.runInTransaction([&] {
                 auto message = queued("F1", "photo.png");
                 message.type = "file";
                 message.documentName = file.documentName;
                 s.SaveNewChatTemprory(0, message);
                 s.saveUploadedFile(file);
                 s.updateFailedStatus("F1", false);
                 s.deleteUploadsInFlight({"F1"});
             });
         }},
        {"a rating",
         [](DatabaseChat& s) {
             auto row = customerMessage(0, "R1", "resolved", "2024-03-05T14:04:00");
             row.type = "system";
             row.isResolved = true;
             row.rating = 5;
             row.isFeedback = true;
             return s.runInTransaction([&] {
                 s.supersedePendingFeedback(conversation);
                 s.savePendingFeedback({.conversationUid = conversation, .feedback = "great", .rating = 5},
                                       "2024-03-05T14:04:00", "R1");
                 s.saveChatIntoData(false, 1, row);
                 (void)s.pairResolutionRecords(conversation, DatabaseChat::RatedOwnRow{"R1", 0});
             });
         }},
        {"the server's record of the resolution",
         [](DatabaseChat& s) {
             auto record = agentMessage(107, "resolved", "2024-03-05T14:04:00");
             record.type = "system";
             record.isResolved = true;
             return s.runInTransaction([&] {
                 s.saveChatIntoData(true, 1, record);
                 (void)s.pairResolutionRecords(conversation);
             });
         },
         {107}},
        {"the rating's answer",
         [](DatabaseChat& s) {
             const auto pending = s.getAllPendingFeedbacks();
             return !pending.empty() && s.runInTransaction([&] { s.deletePendingFeedback(pending.front().key); });
         }},
        {"a log-out",
         [path](DatabaseChat& s) {
             // The file goes whatever happens next; making the next one is what may fail.
             std::error_code ignored;
             std::filesystem::remove(path, ignored);
             return s.tryCreateChatDatabase().ok();
         }},
        {"the next customer's text", [](DatabaseChat& s) { return sendText(s, "T3", "new here", "2024-03-06T09:00:00"); }},
    };
}

// Every row of every table, and the sync point. No file and a file without tables read the same.
std::vector<std::string> snapshot(const std::string& path) {
    std::vector<std::string> lines{"sync point " + std::to_string(CustomUserDefaultChat::sheard().getLastMessageId())};
    if (!std::filesystem::exists(path)) return lines;
    Database db(path);
    if (!db.open()) return {"unreadable: " + db.lastErrorMessage()};
    std::vector<std::string> tables;
    if (auto names = db.executeQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        while (names->next()) tables.push_back(names->string(0).value_or(""));
    }
    for (const auto& table : tables) {
        // Names come from the file's own schema, quoted.
        auto rows = db.executeQuery("SELECT * FROM \"" + table + "\" ORDER BY rowid");
        if (!rows) {
            lines.push_back(table + ": " + rows.error().message);
            continue;
        }
        while (rows->next()) {
            std::string line = table;
            for (int c = 0; c < rows->columnCount(); ++c) line += "|" + rows->string(c).value_or("NULL");
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string integrity(const std::string& path) {
    if (!std::filesystem::exists(path)) return "ok";
    Database db(path);
    if (!db.open()) return db.lastErrorMessage();
    auto rows = db.executeQuery("PRAGMA integrity_check");
    return rows && rows->next() ? rows->string(0).value_or("") : "no answer";
}

// Every store call of the sweep must return: one that has not after 30 s (a writer waiting for a turn that
// is never given back) ends the program rather than leave it waiting for ever.
class Watchdog {
  public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // A call has returned.
    void progress() { lastProgress_ = std::chrono::steady_clock::now().time_since_epoch().count(); }

  private:
    void watch() {
        std::unique_lock lock(mutex_);
        progress();
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; })) {
            const auto quiet = std::chrono::steady_clock::now().time_since_epoch().count() - lastProgress_.load();
            if (std::chrono::steady_clock::duration(quiet) > std::chrono::seconds(30)) {
                std::fprintf(stderr, "a store call never returned\n");
                std::abort();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<std::chrono::steady_clock::rep> lastProgress_{0};
    std::thread thread_;
};

// A store write from another thread waits for the writer's turn: it comes when every transaction of this
// thread has given its turn back, once (a turn kept, or given back twice and so skipping a writer, stops
// every writer after it for good).
bool anotherWriterGetsItsTurn(DatabaseChat& store) {
    bool done = false;
    std::thread writer([&] { done = store.tryDeleteUnSendNewChatUsingTempId("none").ok(); });
    writer.join();
    return done;
}

// The steps, each of which must return.
struct Threads {
    Watchdog watchdog;
    bool run(const Step& step, DatabaseChat& store) {
        const bool stored = step.run(store);
        watchdog.progress();
        return stored;
    }
};

// What the conversation leaves after each step with no fault, and what each step begins with: the store
// file's bytes, the sync point and the number of writes made before it.
struct Reference {
    struct Before {
        std::optional<std::string> file;
        std::int64_t syncPoint = 0;
        std::uint64_t writes = 0;
    };
    std::vector<Before> before;
    std::vector<std::vector<std::string>> after;
    std::uint64_t writes = 0;
};

std::optional<std::string> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Reference storeConversation(Threads& threads, WriteFaults& faults, DatabaseChat& store, const std::string& path) {
    Reference reference;
    for (const auto& step : conversationSteps(path)) {
        SCOPED_TRACE(step.what);
        reference.before.push_back(
            {fileBytes(path), CustomUserDefaultChat::sheard().getLastMessageId(), faults.writes()});
        EXPECT_TRUE(threads.run(step, store));
        EXPECT_FALSE(faults.takeFailed());
        reference.after.push_back(snapshot(path));
        EXPECT_EQ(integrity(path), "ok");
    }
    reference.writes = faults.writes();
    return reference;
}

// The store as the reference had it before a step. A file rewritten in place keeps the connections open
// on it (SQLite sees the change by the file's change counter and reads it afresh); any other change makes
// every connection open again.
void restore(const Reference::Before& state, const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path + "-journal", ignored);
    const bool inPlace = state.file && std::filesystem::exists(path);
    if (state.file) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << *state.file;
    } else {
        std::filesystem::remove(path, ignored);
    }
    if (!inPlace) StoreConnection::invalidateAll();
    CustomUserDefaultChat::sheard().setLastMessageId(state.syncPoint);
}

// After a step that failed, a later message from the agent is stored, with the tables first when the
// fault kept them from being made; the sync point does not pass a message the step received and lost,
// which only a catch-up from below it brings again.
void expectALaterMessageKeepsTheSyncPointBelowWhatWasLost(Threads& threads, DatabaseChat& store, const Step& step,
                                                          std::int64_t syncPoint) {
    constexpr std::int64_t later = 1000;
    const Step laterMessage{"a later message", [](DatabaseChat& s) {
                                return s.trySaveChatIntoData(true, 1, agentMessage(later, "later", "2024-03-07T09:00:00"))
                                    .ok();
                            }};
    SCOPED_TRACE(laterMessage.what);
    EXPECT_TRUE(threads.run(laterMessage, store)) << "the store does not work again after the fault";
    const bool lost = std::ranges::any_of(step.received, [&](std::int64_t id) { return id > syncPoint; });
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), lost ? syncPoint : later);
}

// Step `at` with its write numbered `n` failing: it fails, leaving the store and the sync point as they were,
// and a later message does not carry the sync point past what it lost; its retry succeeds; from there the store is the reference's, and the next step is stored as there.
void storeWithAFault(Threads& threads, WriteFaults& faults, DatabaseChat& store, const std::string& path, const Reference& reference,
                     std::size_t at, std::uint64_t n, WriteFaults::Kind kind) {
    const auto steps = conversationSteps(path);
    SCOPED_TRACE(steps[at].what);
    restore(reference.before[at], path);
    const auto before = at > 0 ? reference.after[at - 1] : snapshot(path);
    faults.failWrite(n - reference.before[at].writes, kind);
    const bool stored = threads.run(steps[at], store);
    const bool faulted = faults.takeFailed();
    faults.heal();
    EXPECT_TRUE(faulted) << "the step did not make the same writes";
    if (!faulted) return;
    EXPECT_FALSE(stored) << "a failed write was reported as stored";
    EXPECT_EQ(integrity(path), "ok");
    // Nothing of it is kept, and the sync point has not moved (the log-out's file is gone already).
    if (std::string_view(steps[at].what) != "a log-out") EXPECT_EQ(snapshot(path), before);
    expectALaterMessageKeepsTheSyncPointBelowWhatWasLost(threads, store, steps[at], reference.before[at].syncPoint);
    restore(reference.before[at], path);
    // The first write after the fault succeeds, and the store goes on as if there had been none.
    EXPECT_TRUE(threads.run(steps[at], store)) << "the store does not work again after the fault";
    EXPECT_EQ(snapshot(path), reference.after[at]);
    if (at + 1 < steps.size()) {
        SCOPED_TRACE(steps[at + 1].what);
        EXPECT_TRUE(threads.run(steps[at + 1], store));
        EXPECT_EQ(snapshot(path), reference.after[at + 1]);
    }
}

// The conversation stored with each of its writes failing in turn, one run per write.
void sweepEveryWrite(WriteFaults::Kind kind, WriteFaults::Counted counted) {
    TestEnvironment env;
    WriteFaults faults(env.documents().path().string(), counted);
    const std::string path = (env.documents().path() / FileManager::storeFileName).string();
    DatabaseChat store;
    Threads threads;
    const Reference reference = storeConversation(threads, faults, store, path);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_GT(reference.writes, 20u);
    std::size_t at = 0;
    for (std::uint64_t n = 1; n <= reference.writes; ++n) {
        while (at + 1 < reference.before.size() && reference.before[at + 1].writes < n) ++at;
        SCOPED_TRACE("write " + std::to_string(n));
        storeWithAFault(threads, faults, store, path, reference, at, n, kind);
        if (::testing::Test::HasFailure()) {
            for (const auto& line : env.log().lines()) std::printf("  log: %s\n", line.c_str());
            return;
        }
        env.log().clear();
    }
    EXPECT_TRUE(anotherWriterGetsItsTurn(store));
}

// Tables a full disk kept from being made stay owed however often making them fails again: the first
// transaction that commits makes them, on the same screen, without the store being made again.
TEST(StoreWriteFaults, TablesAFullDiskKeptFromBeingMadeStayOwedUntilATransactionCommits) {
    TestEnvironment env;
    WriteFaults faults(env.documents().path().string());
    DatabaseChat store;
    faults.failEveryWrite(WriteFaults::Kind::full);
    EXPECT_FALSE(store.tryCreateChatDatabase().ok());
    faults.heal();
    const auto agentText = [](std::int64_t id) { return agentMessage(id, "after", "2024-03-05T14:00:00"); };
    {
        // The next transaction makes them first, and a reader keeps it from committing: they fail again.
        Database reader(store.databasePath);
        ASSERT_TRUE(reader.open());
        ASSERT_TRUE(reader.beginDeferredTransaction().ok());
        auto rows = reader.executeQuery("SELECT COUNT(*) FROM sqlite_master");
        ASSERT_TRUE(rows.ok() && rows->next());
        Database* own = StoreConnection::acquire(store.databasePath);
        ASSERT_NE(own, nullptr);
        own->setBusyTimeout(std::chrono::milliseconds(0));
        EXPECT_FALSE(store.trySaveChatIntoData(true, 1, agentText(101)).ok());
        own->setBusyTimeout(Database::defaultBusyTimeout);
        EXPECT_TRUE(reader.rollback().ok());
    }
    EXPECT_TRUE(store.trySaveChatIntoData(true, 1, agentText(102)).ok()) << "the tables are owed no more";
    EXPECT_TRUE(store.chechIfMessageExist(102));
    EXPECT_TRUE(store.runInTransaction(
        [&] { store.savePendingFeedback({.conversationUid = conversation, .rating = 5}); }));
    EXPECT_EQ(store.getAllPendingFeedbacks().size(), 1u);
}

TEST(StoreWriteFaults, EveryWriteThatFindsTheDiskFullFailsItsWholeTransactionAndTheStoreGoesOn) {
    sweepEveryWrite(WriteFaults::Kind::full, WriteFaults::Counted::writes);
}

TEST(StoreWriteFaults, EveryWriteThatMeetsAnIOErrorFailsItsWholeTransactionAndTheStoreGoesOn) {
    // A failed sync or truncation is an I/O error too, and the usual way a commit meets one.
    sweepEveryWrite(WriteFaults::Kind::ioError, WriteFaults::Counted::writesSyncsAndTruncations);
}

// What the customer sent that the store could not keep is held by the customer's session and written, row,
// queued copy and uploaded file's record, by the first transaction off the main loop that commits once there is
// room, whatever it writes; one the server took meanwhile is written without its queued copy. A log-out drops what is held.
class HeldSendsTest : public StoreTest {
  protected:
    // Long enough for any retry still owed to come.
    static constexpr double nothingOwedWait = 120;
    // The retries run on workers the test runs by hand.
    HeldSendsTest() : StoreTest({.manualWorkers = true}) {}
    void SetUp() override {
        StoreTest::SetUp();
        StoreConnection::invalidateAll();
    }
    void hold(const std::string& tempChatId, const std::string& text, bool failed = false) {
        auto row = customerMessage(0, tempChatId, text, "2024-03-05T14:00:00");
        store->holdUnkeptSend({.row = row,
                               .message = queued(tempChatId, text),
                               .uploaded = UploadNewFilesData{.documentName = text + ".pdf", .tempChatId = tempChatId},
                               .failed = failed});
    }
    bool rowStored(const std::string& tempChatId) { return store->chechIfMessageExistWithTempId(tempChatId); }
    bool queuedCopy(const std::string& tempChatId) { return store->chechIfNewMessageExistWithTempId(tempChatId); }
    // Lets `seconds` pass on the clock and runs the retries that fell due; how many ran. The loop only
    // hands them to the workers.
    std::size_t retriesAfter(double seconds) {
        env.advance(seconds);
        env.runUntilIdle();
        return env.workers().runAll();
    }
    // What the file holds of the send, as a process started afresh reads it: its row, failed or not; its
    // queued copy; its upload's record; the server's record of its file.
    struct Kept {
        std::int64_t rows, failedRows, queued, uploadsUnderWay, uploadedFiles;
    };
    Kept kept(const std::string& tempChatId) const {
        const auto of = [&](const std::string& table, const std::string& more = "") {
            return count("SELECT COUNT(*) FROM " + table + " WHERE tempChatId = '" + tempChatId + "'" + more);
        };
        return {of("CUSTOMERCONVERSATIONS"), of("CUSTOMERCONVERSATIONS", " AND isFailed = 1"),
                of("UNSENDNEWCHATMESSAGE"), of("UPLOADSINFLIGHT"), of("UPLOADEDFILES")};
    }
    WriteFaults faults{env.documents().path().string()};
};

TEST_F(HeldSendsTest, TheFirstWriteThatCommitsKeepsWhatTheSessionHeld) {
    faults.failEveryWrite(WriteFaults::Kind::full);
    EXPECT_FALSE(sendText(*store, "T1", "typed on a full disk", "2024-03-05T14:00:00"));
    hold("T1", "typed on a full disk");
    hold("T2", "taken by the server meanwhile");
    store->settleUnkeptSend("T2");
    // Still full: a write fails, and what is held stays held.
    EXPECT_FALSE(store->trySaveChatIntoData(true, 1, agentMessage(102, "hi", "2024-03-05T14:00:05")).ok());
    EXPECT_EQ(store->unkeptSends().size(), 2u);
    EXPECT_FALSE(rowStored("T1"));

    faults.heal();
    offTheLoop([&] { EXPECT_TRUE(store->trySaveChatIntoData(true, 1, agentMessage(102, "hi", "2024-03-05T14:00:05")).ok()); });
    EXPECT_TRUE(store->unkeptSends().empty());
    EXPECT_TRUE(rowStored("T1"));
    EXPECT_TRUE(queuedCopy("T1"));
    EXPECT_TRUE(store->getUploadedFile("T1"));
    EXPECT_TRUE(rowStored("T2"));
    EXPECT_FALSE(queuedCopy("T2")) << "queued again though the server has it";
}

// A received row the store could not write is held by the customer's session: the sync point stays below it,
// and the first transaction off the main loop that commits once there is room writes it, whichever write that is (one that moves
// the sync point itself, or not); from then on the sync point moves past it. The disk stays full through one
// more write first, whose row is held too.
TEST_F(HeldSendsTest, AReceivedRowTheStoreCouldNotWriteIsWrittenByTheFirstCommitAndThenLetsTheSyncPointMove) {
    const std::pair<bool, const char*> payers[] = {{true, "a received message pays"}, {false, "an upload's record pays"}};
    std::int64_t id = 500;
    for (const auto& [received, name] : payers) {
        SCOPED_TRACE(name);
        auto& session = *CustomerSession::current();
        CustomUserDefaultChat::sheard().setLastMessageId(id - 100);
        faults.failEveryWrite(WriteFaults::Kind::full);
        const auto notKept = agentMessage(id, "not kept", "2024-03-05T14:00:05");
        EXPECT_FALSE(store->trySaveChatIntoData(true, 1, notKept).ok());
        store->holdUnkeptRow(session, notKept, true, 1);
        const auto stillFull = agentMessage(id + 1, "still full", "2024-03-05T14:00:06");
        EXPECT_FALSE(store->trySaveChatIntoData(true, 1, stillFull).ok());
        store->holdUnkeptRow(session, stillFull, true, 1);
        EXPECT_EQ(DatabaseChat::unkeptRows(session).size(), 2u);

        faults.heal();
        offTheLoop([&, received = received] {
            if (received) EXPECT_TRUE(store->trySaveChatIntoData(true, 1, agentMessage(id + 2, "room", "2024-03-05T14:00:07")).ok());
            else store->saveUploadsInFlight({"U" + std::to_string(id)}, "CONV");
        });
        EXPECT_TRUE(store->chechIfMessageExist(id));
        EXPECT_TRUE(store->chechIfMessageExist(id + 1));
        EXPECT_TRUE(DatabaseChat::unkeptRows(session).empty());
        // A later message, stored as the screen stores one.
        ASSERT_TRUE(store->runInTransaction(
            [&] { store->saveChatIntoData(true, 1, agentMessage(id + 3, "later", "2024-03-05T14:00:08")); }));
        EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), id + 3) << "the sync point stays held";
        id += 100;
    }
}

TEST_F(HeldSendsTest, ALogOutDropsWhatTheSessionHeld) {
    // A message received and not kept holds the sync point below it, for the customer it came to only.
    CustomUserDefaultChat::sheard().setLastMessageId(100);
    faults.failEveryWrite(WriteFaults::Kind::full);
    EXPECT_FALSE(store->trySaveChatIntoData(true, 1, agentMessage(500, "not kept", "2024-03-05T14:00:05")).ok());
    hold("T1", "held at the log-out");
    CustomerSession::endCurrent();
    EXPECT_TRUE(store->unkeptSends().empty());
    faults.heal();
    ASSERT_TRUE(store->trySaveChatIntoData(true, 1, agentMessage(102, "hi", "2024-03-05T14:00:05")).ok());
    EXPECT_FALSE(rowStored("T1"));
    EXPECT_FALSE(queuedCopy("T1"));
    ASSERT_TRUE(store->trySaveChatIntoData(true, 1, agentMessage(600, "the next one's", "2024-03-05T14:00:09")).ok());
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 600) << "held below the last customer's message";
}

// The holds of one send, in turn (whether each was refused), and what the file keeps once it is written.
struct HeldInTurn {
    const char* name;
    std::vector<bool> refused;
    bool failed;
    bool queued;
};

class HeldSendsRetryTest : public HeldSendsTest, public ::testing::WithParamInterface<HeldInTurn> {};

// Nothing else is written after the disk has room again (the chat is down, the customer waits): what the session
// holds is written by itself, in the state it was last held in, and a process started afresh finds it.
TEST_P(HeldSendsRetryTest, WhatIsHeldIsWrittenByItselfOnceTheDiskHasRoom) {
    // The file's upload began while there was room.
    ASSERT_TRUE(store->runInTransaction([&] { store->saveUploadsInFlight({"T1"}, conversation); }));
    faults.failEveryWrite(WriteFaults::Kind::full);
    EXPECT_FALSE(sendText(*store, "T1", "typed on a full disk", "2024-03-05T14:00:00"));
    for (const bool refused : GetParam().refused) hold("T1", "typed on a full disk", refused);
    EXPECT_EQ(env.runUntilIdle(), 0u);
    EXPECT_EQ(env.workers().runAll(), 0u) << "written before any time passed";

    // Still full when the first retry is due: it fails, and what is held stays held.
    EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    EXPECT_EQ(store->unkeptSends().size(), 1u);
    EXPECT_EQ(kept("T1").rows, 0);

    // Room: the next try, a second later, writes what is held.
    faults.heal();
    EXPECT_EQ(retriesAfter(StoreConnection::retryDelay - 0.01), 0u);
    EXPECT_EQ(retriesAfter(0.01), 1u);
    EXPECT_TRUE(store->unkeptSends().empty());
    const auto file = kept("T1");
    EXPECT_EQ(file.rows, 1);
    EXPECT_EQ(file.failedRows, GetParam().failed ? 1 : 0);
    EXPECT_EQ(file.queued, GetParam().queued ? 1 : 0) << "queued: it would go out again by itself";
    EXPECT_EQ(file.uploadsUnderWay, 0) << "its upload is still under way";
    EXPECT_EQ(file.uploadedFiles, 1);
    EXPECT_EQ(retriesAfter(nothingOwedWait), 0u) << "retried with nothing owed";
}

INSTANTIATE_TEST_SUITE_P(States, HeldSendsRetryTest,
                         ::testing::Values(HeldInTurn{"OnItsWay", {false}, false, true},
                                           HeldInTurn{"Refused", {true}, true, false},
                                           HeldInTurn{"RefusedOnceHeld", {false, true}, true, false},
                                           HeldInTurn{"OnItsWayAgain", {true, false}, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that never got its tables: the retry makes them, then writes what is held into them.
TEST_F(HeldSendsTest, OnAFileThatNeverGotItsTablesTheRetryMakesThemFirst) {
    std::filesystem::remove(path());
    StoreConnection::invalidateAll();
    faults.failEveryWrite(WriteFaults::Kind::full);
    ASSERT_FALSE(store->tryCreateChatDatabase().ok());
    hold("T1", "typed before the store was made");
    faults.heal();
    EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    EXPECT_TRUE(store->unkeptSends().empty());
    EXPECT_EQ(kept("T1").rows, 1);
    EXPECT_EQ(kept("T1").queued, 1);
    EXPECT_TRUE(store->runInTransaction([&] { store->savePendingFeedback({.conversationUid = conversation}); }))
        << "a table added since the first release is missing";
    EXPECT_EQ(retriesAfter(nothingOwedWait), 0u);
}

// The server refuses the send while a commit writes the state it was held in before: the refusal stays held and
// owed, and the next retry writes it.
TEST_F(HeldSendsTest, ASendHeldAgainWhileItsEarlierStateIsWrittenIsWrittenAgain) {
    faults.failEveryWrite(WriteFaults::Kind::full);
    hold("T1", "refused while it was written");
    faults.heal();
    ASSERT_TRUE(store->runInTransaction([&] {
        store->saveChatIntoData(true, 1, agentMessage(102, "hi", "2024-03-05T14:00:05"));
        hold("T1", "refused while it was written", true);
    }));
    EXPECT_EQ(kept("T1").failedRows, 0);
    EXPECT_EQ(store->unkeptSends().size(), 1u) << "its refusal is no longer held";
    EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    EXPECT_TRUE(store->unkeptSends().empty());
    EXPECT_EQ(kept("T1").failedRows, 1);
    EXPECT_EQ(kept("T1").queued, 0);
}

// However long the disk failed, and whatever for, what is held is in the file within two seconds of its taking
// it: the retry goes on trying once a second, off the loop. The disk is full as the file system says, or as the
// process's file size limit makes it, or it fails with I/O errors.
enum class Full { disk, fileSizeLimit, ioError };

struct FullSpell {
    Full how;
    int seconds;
};

class HeldThroughAFullSpellTest : public HeldSendsTest, public ::testing::WithParamInterface<FullSpell> {};

TEST_P(HeldThroughAFullSpellTest, WhatIsHeldIsInTheFileWithinTwoSecondsOfRoom) {
    const auto [how, fullSeconds] = GetParam();
    auto& session = *CustomerSession::current();
    std::optional<ScopedFileSizeLimit> limit;
    if (how == Full::fileSizeLimit) limit.emplace(1);
    else faults.failEveryWrite(how == Full::disk ? WriteFaults::Kind::full : WriteFaults::Kind::ioError);
    hold("T1", "typed on a full disk");
    const auto received = agentMessage(700, "received on a full disk", "2024-03-05T14:00:05");
    EXPECT_FALSE(store->trySaveChatIntoData(true, 1, received).ok());
    store->holdUnkeptRow(session, received, true, 1);
    std::size_t retries = 0;
    for (int second = 0; second < fullSeconds; ++second) retries += retriesAfter(1);
    EXPECT_EQ(retries, static_cast<std::size_t>(fullSeconds)) << "not tried once a second";
    EXPECT_EQ(store->unkeptSends().size(), 1u);

    faults.heal();
    limit.reset();
    for (int tenth = 0; tenth < 20; ++tenth) retriesAfter(0.1);
    EXPECT_EQ(kept("T1").rows, 1);
    EXPECT_EQ(kept("T1").queued, 1);
    EXPECT_TRUE(store->chechIfMessageExist(700));
    EXPECT_TRUE(store->unkeptSends().empty());
    EXPECT_TRUE(DatabaseChat::unkeptRows(session).empty());
    EXPECT_EQ(retriesAfter(nothingOwedWait), 0u) << "retried with nothing owed";
}

INSTANTIATE_TEST_SUITE_P(Seconds, HeldThroughAFullSpellTest,
                         ::testing::Values(FullSpell{Full::disk, 4}, FullSpell{Full::disk, 32},
                                           FullSpell{Full::disk, 40}, FullSpell{Full::disk, 150},
                                           FullSpell{Full::fileSizeLimit, 4},
                                           FullSpell{Full::fileSizeLimit, 40}, FullSpell{Full::ioError, 4},
                                           FullSpell{Full::ioError, 40}),
                         [](const auto& info) {
                             const auto how = info.param.how;
                             return std::string(how == Full::disk            ? "DiskFull"
                                                : how == Full::fileSizeLimit ? "FileSizeLimitFull"
                                                                             : "IOErrors") +
                                    std::to_string(info.param.seconds) + "s";
                         });

// A disk that takes no write at all costs a try one failed transaction, however many sends are held: each
// alone would fail at the same first page.
TEST_F(HeldSendsTest, AFullDiskCostsATryOneTransactionHoweverManyAreHeld) {
    faults.failEveryWrite(WriteFaults::Kind::full);
    for (int i = 0; i < 20; ++i) hold("T" + std::to_string(i), "held " + std::to_string(i));
    EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = faults.writes();
        EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
        EXPECT_LE(faults.writes() - before, 2u) << "a transaction a held send";
    }
    faults.heal();
    for (int tenth = 0; tenth < 20; ++tenth) retriesAfter(0.1);
    EXPECT_TRUE(store->unkeptSends().empty());
    EXPECT_EQ(kept("T19").rows, 1);
}

// A held text too large for the room keeps none of the others out: the short one is written at the first
// try, the large one once there is room for it too.
TEST_F(HeldSendsTest, AHeldTextTooLargeForTheRoomKeepsNoneOfTheOthersOut) {
    const auto large = std::string(3 << 20, 'x');
    faults.failEveryWrite(WriteFaults::Kind::full);
    store->holdUnkeptSend(
        {.row = customerMessage(0, "T1", large, "2024-03-05T14:00:00"), .message = queued("T1", large)});
    hold("T2", "short");
    faults.heal();
    {
        // Room for a page or two, none for megabytes.
        ScopedFileSizeLimit limit(std::filesystem::file_size(path()) + (256 << 10));
        EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    }
    EXPECT_EQ(kept("T2").rows, 1);
    EXPECT_EQ(kept("T2").queued, 1);
    EXPECT_EQ(kept("T1").rows, 0);
    ASSERT_EQ(store->unkeptSends().size(), 1u);
    EXPECT_EQ(store->unkeptSends()[0].row.tempChatId, "T1");

    for (int tenth = 0; tenth < 20; ++tenth) retriesAfter(0.1);
    EXPECT_EQ(kept("T1").rows, 1);
    EXPECT_TRUE(store->unkeptSends().empty());
}

// What the disk takes while a text is typed, or while a retry pays what is held.
enum class Room { none, forShortTexts, enough };

struct TypedInOrder {
    const char* name;
    // The room while each text is typed: a large one, a short one, a large one, a short one, in turn.
    std::array<Room, 4> typedWith;
    // A retry with each room in turn, before the disk has room enough.
    std::vector<Room> retries;
};

class HeldInTypedOrderTest : public HeldSendsTest, public ::testing::WithParamInterface<TypedInOrder> {
  protected:
    void giveRoom(Room room) {
        limit.reset();
        faults.heal();
        if (room == Room::none) faults.failEveryWrite(WriteFaults::Kind::full);
        // Room for a page or two, none for half a megabyte.
        if (room == Room::forShortTexts) limit.emplace(std::filesystem::file_size(path()) + (256 << 10));
    }
    // Stored as the screen sends a text, its row and queued copy in one commit, or else held.
    void type(const std::string& tempChatId, const std::string& text) {
        if (sendText(*store, tempChatId, text, "2024-03-05T14:00:00")) return;
        store->holdUnkeptSend({.row = customerMessage(0, tempChatId, text, "2024-03-05T14:00:00"),
                               .message = queued(tempChatId, text)});
    }
    std::optional<ScopedFileSizeLimit> limit;
};

// Texts of one second, large and short, are typed while the disk has room for some of them: those it has no
// room for are held and paid once it has, each on its own when they do not fit together. Whatever order the
// store could keep them in, it lists and queues them in the order they were typed, and a text typed after
// them still comes last.
TEST_P(HeldInTypedOrderTest, TheStoreListsAndQueuesThemAsTheyWereTyped) {
    const std::array<std::pair<std::string, bool>, 4> texts{
        {{"L1", true}, {"S1", false}, {"L2", true}, {"S2", false}}};
    std::vector<std::string> typed, notStored, held;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& [tempChatId, large] = texts[i];
        const auto room = GetParam().typedWith[i];
        giveRoom(room);
        type(tempChatId, large ? std::string(512 << 10, 'x') : "short " + tempChatId);
        typed.push_back(tempChatId);
        if (room == Room::none || (large && room == Room::forShortTexts)) notStored.push_back(tempChatId);
    }
    for (const auto& send : store->unkeptSends())
        held.push_back(send.row.tempChatId.value_or(""));
    ASSERT_EQ(held, notStored);
    for (const auto room : GetParam().retries) {
        giveRoom(room);
        EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    }
    giveRoom(Room::enough);
    for (int tenth = 0; tenth < 20 && !store->unkeptSends().empty(); ++tenth)
        retriesAfter(0.1);
    ASSERT_TRUE(store->unkeptSends().empty());
    type("after", "typed once all was kept");
    typed.push_back("after");

    std::vector<std::string> listed, queuedInTurn;
    const auto rows = store->getAllConversation(conversation);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        listed.push_back(row->tempChatId.value_or(""));
    for (const auto& item : store->getAllUnSendNewChats())
        queuedInTurn.push_back(item.tempChatId.value_or(""));
    EXPECT_EQ(listed, typed) << "listed oldest first";
    EXPECT_EQ(queuedInTurn, typed);
}

constexpr auto none = Room::none, forShort = Room::forShortTexts, enough = Room::enough;

INSTANTIATE_TEST_SUITE_P(
    Rooms, HeldInTypedOrderTest,
    ::testing::Values(
        TypedInOrder{"TheShortOnesStoredTheLargeOnesHeld", {forShort, forShort, forShort, forShort}, {}},
        TypedInOrder{"AllHeldTheShortOnesPaidFirst", {none, none, none, none}, {forShort}},
        TypedInOrder{"HeldAndStoredTheShortOnesPaidFirst", {none, none, forShort, forShort}, {forShort}},
        TypedInOrder{"StoredWhileEarlierOnesAreHeld", {none, none, enough, enough}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The clock stopped a hair before a retry is due, within the loop's tolerance: the retry is handed to a
// worker once, and the loop does not go round meanwhile.
TEST_F(HeldSendsTest, AClockStoppedJustBeforeARetryIsDueLeavesTheLoopIdle) {
    faults.failEveryWrite(WriteFaults::Kind::full);
    const double heldAt = env.clock().uptime();
    hold("T1", "typed on a full disk");
    env.clock().setUptime(heldAt + StoreConnection::retryDelay - MainLoop::dueTolerance / 2);
    EXPECT_LE(env.runUntilIdle(), 1u);
    EXPECT_EQ(env.workers().runAll(), 1u);
    EXPECT_EQ(env.runUntilIdle(), 0u);

    faults.heal();
    EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    EXPECT_EQ(kept("T1").rows, 1);
}

// A large received row held on a full disk is the retry's to write, on a worker: the main loop's transactions
// (a read receipt, the screen's store setup, the customer's next text) never write it, and so never wait for
// it. A read receipt for the held row itself is kept with it.
TEST_F(HeldSendsTest, TheMainLoopsTransactionsLeaveAHeldRowToTheRetry) {
    auto& session = *CustomerSession::current();
    ASSERT_TRUE(store->trySaveChatIntoData(true, 1, agentMessage(601, "read before", "2024-03-05T13:59:00")).ok());
    faults.failEveryWrite(WriteFaults::Kind::full);
    auto document = agentMessage(602, std::string(2 << 20, 'd'), "2024-03-05T14:00:05");
    document.type = "file";
    EXPECT_FALSE(store->trySaveChatIntoData(true, 1, document).ok());
    store->holdUnkeptRow(session, document, true, 1);

    // What the loop does meanwhile, and whether it writes anything of its own (refused, the disk being full).
    struct LoopWork {
        const char* what;
        std::function<bool()> run;
        bool writes;
    };
    const LoopWork loopWork[] = {
        {"a read receipt", [&] { return store->tryUpdateSeenState(601, true).ok(); }, true},
        {"the read receipt of the held row", [&] { return store->tryUpdateSeenState(602, true).ok(); }, false},
        {"the screen's store setup", [&] { return store->tryCreateChatDatabase().ok(); }, false},
        {"a text", [&] { return sendText(*store, "T1", "typed meanwhile", "2024-03-05T14:00:09"); }, true},
        {"a bare transaction", [&] { return store->runInTransaction([] {}); }, false},
    };
    for (const auto& [what, run, writes] : loopWork) {
        SCOPED_TRACE(what);
        const auto before = faults.writes();
        const bool kept = run();
        if (writes) {
            EXPECT_LE(faults.writes() - before, 2u);
        } else {
            EXPECT_EQ(faults.writes() - before, 0u) << "the loop wrote the held row";
            EXPECT_TRUE(kept) << "failed for want of room for the held row";
        }
    }
    EXPECT_EQ(DatabaseChat::unkeptRows(session).size(), 1u);

    faults.heal();
    EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
    EXPECT_TRUE(DatabaseChat::unkeptRows(session).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE cid = 602 AND isSeen = 1"), 1)
        << "its read receipt was lost";
}

// A log-out takes the file with what it was owed: no retry writes the customer's sends into the next one's.
TEST_F(HeldSendsTest, ALogOutStopsTheRetries) {
    faults.failEveryWrite(WriteFaults::Kind::full);
    hold("T1", "held at the log-out");
    faults.heal();
    CustomUserDefaultChat::sheard().logOutChatUser();
    EXPECT_EQ(retriesAfter(nothingOwedWait), 0u);
    EXPECT_EQ(kept("T1").rows, 0);
}

// How a write of customer A's still runs when A logs out: begun before, on a thread of its own, or as work of A's
// session, which the log-out waits for.
enum class LateWrite { begunBefore, whileCurrent };

class LateWriteTest : public StoreTest, public ::testing::WithParamInterface<LateWrite> {};

// A write of customer A's fails while A logs out (only the session ends here: no other clean-up helps): the
// message it could not keep, the send it held and the rating it noted are nothing of customer B's, whose sync
// point goes on moving.
TEST_P(LateWriteTest, AFailingWriteOfACustomerWhoLoggedOutLeavesTheNextOneAlone) {
    CustomUserDefaultChat::sheard().setLastMessageId(100);
    WriteFaults faults(env.documents().path().string());
    StoreConnection::invalidateAll();
    const auto a = CustomerSession::current();
    faults.failEveryWrite(WriteFaults::Kind::full);
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false, goOn = false;
    const auto write = [&] {
        EXPECT_FALSE(store->runInTransaction([&] {
            store->saveChatIntoData(true, 1, agentMessage(500, "A's, not kept", "2024-03-05T14:00:05"));
            std::unique_lock lock(mutex);
            begun = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return goOn; });
            lock.unlock();
            store->holdUnkeptSend({.row = customerMessage(0, "T9", "A's", "2024-03-05T14:00:06"),
                                   .message = queued("T9", "A's")});
            DatabaseChat::noteRatingNotSent({.rowTempChatId = "R1", .why = "A's"});
        }));
    };
    std::thread writer([&] {
        if (GetParam() == LateWrite::whileCurrent) (void)a->whileCurrent(write);
        else write();
    });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return begun; }));
    }
    std::thread ending([] { CustomerSession::endCurrent(); });
    if (GetParam() == LateWrite::begunBefore) {
        ending.join();
    } else {
        // The log-out waits for the write; the next session is not current before it ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (CustomerSession::current() == a && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_EQ(CustomerSession::current(), a) << "the next session is current while A's write runs";
    }
    {
        std::lock_guard lock(mutex);
        goOn = true;
        changed.notify_all();
    }
    writer.join();
    if (ending.joinable()) ending.join();
    ASSERT_NE(CustomerSession::current(), a);

    faults.heal();
    EXPECT_TRUE(store->unkeptSends().empty());
    EXPECT_TRUE(store->takeRatingsNotSent().empty());
    ASSERT_TRUE(store->trySaveChatIntoData(true, 1, agentMessage(600, "B's", "2024-03-05T14:00:09")).ok());
    EXPECT_EQ(CustomUserDefaultChat::sheard().getLastMessageId(), 600) << "held below A's message";
}

INSTANTIATE_TEST_SUITE_P(Ways, LateWriteTest, ::testing::Values(LateWrite::begunBefore, LateWrite::whileCurrent),
                         [](const auto& info) {
                             return info.param == LateWrite::begunBefore ? "BegunBefore" : "WhileCurrent";
                         });

} // namespace
