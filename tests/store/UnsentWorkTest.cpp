// Unsent work as the store keeps it: a failed message leaves the queue in the same commit, rows a dead
// process stranded are failed at the next opening (and only the customer's own), a topic choice's items are
// recorded and withdrawn together (each choice its own, however many wait), and a pending rating keeps the
// time of the resolution it rates and counts its sends.
#include "store/StoreFixture.h"

#include <algorithm>

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

// Starts from the fixture's message row with the given server id, then sets the row type and marks
// it as sent from the widget; tests that need a device row clear isFromWidget afterwards.
ConversationsByUUID ownRow(std::int64_t id, const std::string& tempChatId, std::string type = "text") {
    auto row = StoreTest::message(id, tempChatId, "row " + tempChatId);
    row.type = std::move(type);
    row.isFromWidget = true;
    return row;
}

// Looks through conversation CONV for the row with this provisional id. isFailed is compared with
// true, so any value other than a set true reads as not failed; if no row matches, the test is
// failed and false is returned.
bool isFailed(DatabaseChat& store, const std::string& tempChatId) {
    for (const auto& row : store.getAllConversation("CONV"))
        if (row.tempChatId == tempChatId) return row.isFailed == true;
    ADD_FAILURE() << "no row " << tempChatId;
    return false;
}

TEST_F(StoreTest, AFailedMessageLeavesTheQueueAndIsFailed) {
    // The row and its queue entry share the provisional id T, so failUnsentMessage has to clear
    // the queue entry and mark the row failed.
    store->saveChatIntoData(false, 1, ownRow(0, "T"));
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "T", .message = "row T"});
    store->failUnsentMessage("T");
    EXPECT_FALSE(store->chechIfNewMessageExistWithTempId("T"));
    EXPECT_TRUE(isFailed(*store, "T"));
}

// Why a text failed is kept beside its failed row, whether it was refused before it went included, in a file
// whose record of failures was made before that was told apart too; failed again without a reason, the text
// keeps none of the one before.
TEST_F(StoreTest, AFailedTextKeepsTheReasonOfItsLatestFailureOnly) {
    // The new table has no column for refusedBeforeItWent, so CreateChatDatabase below must add
    // one; otherwise that flag could not read back as true.
    inspect()->executeStatements("DROP TABLE TEXTFAILURES; CREATE TABLE TEXTFAILURES (tempChatId TEXT PRIMARY KEY, "
                                 "cause TEXT, bytes INTEGER, cannotHelp INTEGER, tooBigCloseAlone INTEGER)");
    store->CreateChatDatabase();
    store->saveChatIntoData(false, 1, ownRow(0, "T"));
    const NewChatMessage queued{.tempChatId = "T", .message = "row T"};
    store->SaveNewChatTemprory(1, queued);
    // The reason is passed alongside the failure, and recordedTextFailures returns it keyed by
    // provisional id.
    store->failUnsentMessage("T", DatabaseChat::TextFailure{.cause = "too long for the server",
                                                            .bytes = 3000,
                                                            .sendingAgainCannotHelp = true,
                                                            .onATooBigCloseAlone = true,
                                                            .refusedBeforeItWent = true});
    auto kept = store->recordedTextFailures();
    ASSERT_TRUE(kept.contains("T"));
    EXPECT_EQ(kept.at("T").cause, "too long for the server");
    EXPECT_EQ(kept.at("T").bytes, 3000u);
    EXPECT_TRUE(kept.at("T").refusedBeforeItWent);
    // Queued again, and failed again with no reason known.
    store->updateFailedStatus("T", false);
    store->SaveNewChatTemprory(1, queued);
    store->failUnsentMessage("T");
    EXPECT_TRUE(isFailed(*store, "T"));
    EXPECT_FALSE(store->recordedTextFailures().contains("T")) << "an older reason stands beside the failure";
}

// Each case's row is saved in CONV, and optionally queued or recorded as an upload in flight,
// before a single failStrandedRows sweep.
TEST_F(StoreTest, OnlyTheCustomersRowsThatNoStepStandsBehindAreFailedAsStranded) {
    struct Case {
        const char* name;
        ConversationsByUUID row;
        bool queued = false;
        bool uploading = false;
        // The isFailed state expected after the sweep; the already-failed row expects true even
        // though the sweep does not list it.
        bool failedAfter;
    };
    // The welcome row differs from the others by its welcomeMessage type and by not coming from
    // the widget.
    auto welcome = ownRow(0, "WELCOME", "welcomeMessage");
    welcome.isFromWidget = false;
    auto greeting = ownRow(0, "GREETING");
    greeting.isFromWidget = false;
    // The greeting is an ordinary text row, so only its isWelcomeMessage flag (and isFromWidget
    // being false) sets it apart.
    greeting.isWelcomeMessage = true;
    auto resolution = ownRow(0, "RESOLUTION", "system");
    resolution.isFromWidget = false;
    resolution.isResolved = true;
    auto alreadyFailed = ownRow(0, "FAILED");
    alreadyFailed.isFailed = true;
    auto elsewhere = ownRow(0, "ELSEWHERE");
    elsewhere.conversationUid = "OTHER";
    // Only the delivered text has a server id (7); every other row is saved with id 0.
    const Case cases[] = {
        {"a text neither queued nor failed", ownRow(0, "TEXT"), false, false, true},
        {"a file row with no upload record", ownRow(0, "FILE", "file"), false, false, true},
        {"a queued text", ownRow(0, "QUEUED"), true, false, false},
        {"a row under an upload's record", ownRow(0, "UPLOADING", "file"), false, true, false},
        {"a delivered text", ownRow(7, "DELIVERED"), false, false, false},
        {"a failed text", alreadyFailed, false, false, true},
        {"the device's welcome row", welcome, false, false, false},
        {"the device's greeting", greeting, false, false, false},
        {"the device's resolution row", resolution, false, false, false},
    };
    for (const auto& c : cases) {
        store->saveChatIntoData(false, 1, c.row);
        if (c.queued) store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = c.row.tempChatId});
        // Records the row's id as an upload in flight for CONV, so the sweep sees a step still
        // working on it.
        if (c.uploading) store->saveUploadsInFlight({*c.row.tempChatId}, "CONV");
    }
    // Saved in conversation OTHER, so a sweep of CONV must leave it alone.
    store->saveChatIntoData(false, 1, elsewhere);

    const auto stranded = store->failStrandedRows("CONV");
    // Only the two rows with nothing behind them are returned, in the order they were saved; the
    // row that was already failed is not listed.
    EXPECT_EQ(stranded, (std::vector<std::string>{"TEXT", "FILE"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isFailed(*store, *c.row.tempChatId), c.failedAfter);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE tempChatId = 'ELSEWHERE' AND isFailed = 1"), 0);
    // A second sweep finds nothing, because the rows it would fail are already failed.
    EXPECT_TRUE(store->failStrandedRows("CONV").empty()) << "once failed, nothing more";
}

// Collects the provisional ids in the order getAllUnSendNewChats returns them, with an empty
// string for any entry that has none.
std::vector<std::string> queuedIds(DatabaseChat& store) {
    std::vector<std::string> queued;
    for (const auto& item : store.getAllUnSendNewChats()) queued.push_back(item.tempChatId.value_or(""));
    return queued;
}

// Four rows are saved and queued, but CUSTOMER is never made part of the choice, so it shows what
// a withdrawal must spare.
TEST_F(StoreTest, ATopicChoicesItemsAreRecordedAndWithdrawnTogether) {
    for (const auto* id : {"GREETING", "NAME", "WELCOME", "CUSTOMER"}) {
        store->saveChatIntoData(false, 1, ownRow(0, id));
        store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = id});
    }
    // None of OLD's items is queued, so saving the next choice is expected to drop it.
    store->saveTopicChoiceItems({"OLD"});
    // The empty id is not expected among the items read back, which list only the three real ones.
    store->saveTopicChoiceItems({"GREETING", "NAME", "WELCOME", ""});
    EXPECT_TRUE(store->getTopicChoiceItems("OLD").empty()) << "a choice with nothing queued is over";
    for (const auto* item : {"GREETING", "NAME", "WELCOME"})
        EXPECT_EQ(store->getTopicChoiceItems(item), (std::vector<std::string>{"GREETING", "NAME", "WELCOME"})) << item;
    EXPECT_TRUE(store->getTopicChoiceItems("CUSTOMER").empty());

    // Withdraws the choice named by NAME, giving the ids whose rows go and the ids whose rows
    // stay. Afterwards the choice is gone, only CUSTOMER is still queued, and only the rows of
    // CUSTOMER and GREETING remain.
    store->withdrawTopicChoiceItems("NAME", {"NAME", "WELCOME"}, {"GREETING"});
    EXPECT_TRUE(store->getTopicChoiceItems("GREETING").empty());
    EXPECT_EQ(queuedIds(*store), (std::vector<std::string>{"CUSTOMER"})) << "the customer's text is no part of the choice";
    std::vector<std::string> rows;
    for (const auto& row : store->getAllConversation("CONV")) rows.push_back(row.tempChatId.value_or(""));
    std::sort(rows.begin(), rows.end());
    // Sorted because the test does not rely on the order in which getAllConversation returns rows.
    EXPECT_EQ(rows, (std::vector<std::string>{"CUSTOMER", "GREETING"}));
}

// Two choices waiting at once (made offline, one after the other): each keeps its own items, and withdrawing
// or clearing one leaves the other's.
TEST_F(StoreTest, TwoTopicChoicesWaitingAtOnceKeepTheirOwnItems) {
    // Five rows are saved and queued; A1 to A3 and B1 to B2 become two separate choices.
    for (const auto* id : {"A1", "A2", "A3", "B1", "B2"}) {
        store->saveChatIntoData(false, 1, ownRow(0, id));
        store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = id});
    }
    store->saveTopicChoiceItems({"A1", "A2", "A3"});
    // A's items are still queued, so saving B is expected to keep A's record next to its own.
    store->saveTopicChoiceItems({"B1", "B2"});
    EXPECT_EQ(store->getTopicChoiceItems("A2"), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(store->getTopicChoiceItems("B2"), (std::vector<std::string>{"B1", "B2"}));

    // An empty keep list means both of B's rows go, and A's items and queue entries are left
    // untouched.
    store->withdrawTopicChoiceItems("B1", {"B1", "B2"}, {});
    EXPECT_TRUE(store->getTopicChoiceItems("B1").empty());
    EXPECT_EQ(store->getTopicChoiceItems("A1"), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(queuedIds(*store), (std::vector<std::string>{"A1", "A2", "A3"}));

    // The first choice is delivered: a later choice's save lets go of it; clearing one choice keeps another.
    store->deleteUnSendNewChats();
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "C1"});
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "D1"});
    // After the queue was cleared, none of A's items is queued, so saving C lets go of A.
    store->saveTopicChoiceItems({"C1"});
    EXPECT_TRUE(store->getTopicChoiceItems("A1").empty());
    store->saveTopicChoiceItems({"D1"});
    // Clearing by one item ends C's choice only; D's choice keeps its single item.
    store->clearTopicChoiceItems("C1");
    EXPECT_TRUE(store->getTopicChoiceItems("C1").empty());
    EXPECT_EQ(store->getTopicChoiceItems("D1"), (std::vector<std::string>{"D1"}));
}

// A file made when the table held one choice at a time keeps that choice's items, as one choice.
TEST_F(StoreTest, TheTopicChoiceOfAnOlderFileKeepsItsItems) {
    // Rebuilds the table in its single-choice form, with no way to tell choices apart, and fills
    // it with three items.
    inspect()->executeStatements(
        "DROP TABLE TOPICCHOICEITEMS; CREATE TABLE TOPICCHOICEITEMS (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
        "tempChatId TEXT UNIQUE); INSERT INTO TOPICCHOICEITEMS (tempChatId) VALUES ('GREETING'), ('NAME'), "
        "('WELCOME')");
    // A fresh store object runs CreateChatDatabase, which must carry the three old rows over as
    // one choice.
    auto reopened = std::make_unique<DatabaseChat>();
    reopened->CreateChatDatabase();
    EXPECT_EQ(reopened->getTopicChoiceItems("WELCOME"), (std::vector<std::string>{"GREETING", "NAME", "WELCOME"}));
    // Withdrawing through NAME alone ends the whole carried-over choice, GREETING included.
    reopened->withdrawTopicChoiceItems("NAME", {"NAME"}, {});
    EXPECT_TRUE(reopened->getTopicChoiceItems("GREETING").empty());
}

// Two ratings of the same conversation are saved, told apart only by the resolution time that
// comes with each.
TEST_F(StoreTest, APendingRatingKeepsTheTimeOfItsResolutionAndCountsItsSends) {
    const ResolveFeedBackRequest rating{
        .conversationUid = "CONV", .feedback = "good", .callerAppType = 4, .rating = 4, .isSatisfied = true};
    store->savePendingFeedback(rating, "2024-03-05T14:07:09");
    store->savePendingFeedback(rating, "2024-03-05T15:00:00");
    // The indexes below assume entries come back in the order they were saved, with the 14:07:09
    // entry first.
    auto pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].resolvedAt, "2024-03-05T14:07:09");
    EXPECT_EQ(pending[0].sends, 0);
    // Each call adds one send to the entry with this key; the other entry's count is expected to
    // stay at zero.
    store->countPendingFeedbackSend(pending[0].key);
    store->countPendingFeedbackSend(pending[0].key);
    pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].sends, 2);
    EXPECT_EQ(pending[1].sends, 0);
    // Removing by key leaves only the 15:00:00 entry.
    store->deletePendingFeedback(pending[0].key);
    pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].resolvedAt, "2024-03-05T15:00:00");

    // The server's record of the rated resolution (the same time, and an id far above the conversation's
    // number) supersedes nothing.
    auto record = ownRow(5001, "", "system");
    record.tempChatId = std::nullopt;
    record.isResolved = true;
    record.timestamp = "2024-03-05T15:00:00";
    store->saveChatIntoData(false, 1, record);
    store->dropSupersededFeedback("CONV");
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 1u);

    // The rating's own row pairs with the stored record of its resolution, once: a second own row of that
    // second, one of a resolution an hour earlier and one of another conversation stay rows of their own.
    const auto rateOwnRow = [&](const char* id, const char* conversation, const char* resolvedAt) {
        auto own = ownRow(0, id, "system");
        own.conversationUid = conversation;
        own.isResolved = true;
        own.timestamp = resolvedAt;
        own.rating = rating.rating;
        own.feedback = rating.feedback;
        own.isFeedback = true;
        store->saveChatIntoData(false, 1, own);
        return store->pairResolutionRecords(conversation);
    };
    // The pairing is expected to return one row that carries both the own row's provisional id
    // ROW-1 and the server id 5001.
    const auto paired = rateOwnRow("ROW-1", "CONV", "2024-03-05T15:00:00");
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0].tempChatId, "ROW-1");
    EXPECT_EQ(paired[0].id, 5001);
    // Same second, but the server record has already taken ROW-1, so ROW-2 pairs with nothing.
    EXPECT_TRUE(rateOwnRow("ROW-2", "CONV", "2024-03-05T15:00:00").empty()) << "paired already";
    // No stored server record has the 14:07:09 time, so ROW-3 stays unpaired.
    EXPECT_TRUE(rateOwnRow("ROW-3", "CONV", "2024-03-05T14:07:09").empty());
    // ROW-4 is in OTHER, where no server record is stored.
    EXPECT_TRUE(rateOwnRow("ROW-4", "OTHER", "2024-03-05T15:00:00").empty());
    const auto rows = store->getAllConversation("CONV");
    // CONV holds the merged row 5001 plus ROW-2 and ROW-3; ROW-1 no longer stands as a row of its
    // own, and ROW-4 lives in OTHER.
    ASSERT_EQ(rows.size(), 3u);
    const auto rated = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == 5001; });
    ASSERT_NE(rated, rows.end());
    EXPECT_EQ(rated->tempChatId, "ROW-1");
    EXPECT_EQ(rated->rating, 4);
    EXPECT_EQ(rated->feedback, "good");
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == 0; }), 2);
}

// The feedback table is rebuilt without the resolution time and sends columns, and the
// topic-choice table is dropped, so a single reopening has to bring both up to date.
TEST_F(StoreTest, APendingRatingOfAnOlderFileKeepsItsEntryAndGetsTheNewColumns) {
    inspect()->executeStatements(
        "DROP TABLE PENDINGCONVERSATIONFEEDBACK; CREATE TABLE PENDINGCONVERSATIONFEEDBACK (ID INTEGER PRIMARY KEY "
        "AUTOINCREMENT, conversationUid TEXT, feedback TEXT, callerAppType INTEGER, rating INTEGER, isSatisfied "
        "BOOL); INSERT INTO PENDINGCONVERSATIONFEEDBACK (conversationUid, feedback, callerAppType, rating, "
        "isSatisfied) VALUES ('CONV', 'old', 4, 3, 1); DROP TABLE TOPICCHOICEITEMS");
    auto reopened = std::make_unique<DatabaseChat>();
    reopened->CreateChatDatabase();
    auto pending = reopened->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].request.feedback, "old");
    // With no time column in the old table, the entry reads back an empty resolution time and zero
    // sends.
    EXPECT_EQ(pending[0].resolvedAt, "");
    EXPECT_EQ(pending[0].sends, 0);
    // Counting a send only works if the sends column was added when the file was opened.
    reopened->countPendingFeedbackSend(pending[0].key);
    EXPECT_EQ(reopened->getAllPendingFeedbacks()[0].sends, 1);
    // The dropped topic-choice table is expected to exist again after CreateChatDatabase.
    reopened->saveTopicChoiceItems({"A"});
    EXPECT_EQ(reopened->getTopicChoiceItems("A"), (std::vector<std::string>{"A"}));
}

// Entries of the version that named the rated row by an id: each takes the time of the stored resolution
// that id or its own row names, and one that names nothing the store holds goes, with a line.
TEST_F(StoreTest, PendingRatingsThatNameARowIdTakeItsTimeOrGoWithALine) {
    // The stored server resolution with id 900 is at 14:00; the own rated row saved next is at
    // 15:00, with no server id and not from the widget.
    auto record = ownRow(900, "", "system");
    record.tempChatId = std::nullopt;
    record.isResolved = true;
    record.timestamp = "2024-03-05T14:00:00";
    store->saveChatIntoData(false, 1, record);
    auto own = ownRow(0, "OWN", "system");
    own.isFromWidget = false;
    own.isResolved = true;
    own.timestamp = "2024-03-05T15:00:00";
    own.rating = 2;
    own.feedback = "offline";
    own.isFeedback = true;
    store->saveChatIntoData(false, 1, own);
    // The old table stores resolutionId values. The test expects 900 to take the record's time,
    // "offline" to take the own row's 15:00, "lost" to be removed, and "unnamed" (id 0) to stay
    // with an empty time.
    inspect()->executeStatements(
        "DROP TABLE PENDINGCONVERSATIONFEEDBACK; CREATE TABLE PENDINGCONVERSATIONFEEDBACK (ID INTEGER PRIMARY KEY "
        "AUTOINCREMENT, conversationUid TEXT, feedback TEXT, callerAppType INTEGER, rating INTEGER, isSatisfied "
        "BOOL, resolutionId INTEGER, sends INTEGER); INSERT INTO PENDINGCONVERSATIONFEEDBACK (conversationUid, "
        "feedback, callerAppType, rating, isSatisfied, resolutionId, sends) VALUES "
        "('CONV', 'on the record', 4, 5, 1, 900, 1), ('CONV', 'offline', 4, 2, 1, 377, 0), "
        "('CONV', 'lost', 4, 1, 1, 378, 2), ('CONV', 'unnamed', 4, 3, 1, 0, 0)");
    // Clearing the log here means the line count below covers only the two openings.
    log.clear();
    // The file is opened twice. The second opening must read the same three entries and add no
    // second line, so the conversion happens only once.
    for (int opening = 0; opening < 2; ++opening) {
        auto reopened = std::make_unique<DatabaseChat>();
        reopened->CreateChatDatabase();
        const auto pending = reopened->getAllPendingFeedbacks();
        ASSERT_EQ(pending.size(), 3u);
        EXPECT_EQ(pending[0].request.feedback, "on the record");
        EXPECT_EQ(pending[0].resolvedAt, "2024-03-05T14:00:00");
        EXPECT_EQ(pending[0].sends, 1);
        EXPECT_EQ(pending[1].request.feedback, "offline");
        EXPECT_EQ(pending[1].resolvedAt, "2024-03-05T15:00:00");
        EXPECT_EQ(pending[2].request.feedback, "unnamed");
        EXPECT_EQ(pending[2].resolvedAt, "");
    }
    const auto lines = log.lines();
    // Across both openings, exactly one line reports an entry that names no stored resolution.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("name no stored resolution") != std::string::npos; }),
              1);
    // After the conversion the resolutionId column is expected to be gone from the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('PENDINGCONVERSATIONFEEDBACK') WHERE name = 'resolutionId'"), 0);
}

} // namespace
