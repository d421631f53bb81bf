// Unsent work as the store keeps it: a failed message leaves the queue in the same commit, rows a dead
// process stranded are failed at the next opening (and only the customer's own), a topic choice's items are
// recorded and withdrawn together (each choice its own, however many wait), and a pending rating names the
// resolution row it rates and counts its sends until the server shows it.
#include "store/StoreFixture.h"

#include <algorithm>

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

ConversationsByUUID ownRow(std::int64_t id, const std::string& tempChatId, std::string type = "text") {
    auto row = StoreTest::message(id, tempChatId, "row " + tempChatId);
    row.type = std::move(type);
    row.isFromWidget = true;
    return row;
}

bool isFailed(DatabaseChat& store, const std::string& tempChatId) {
    for (const auto& row : store.getAllConversation("CONV"))
        if (row.tempChatId == tempChatId) return row.isFailed == true;
    ADD_FAILURE() << "no row " << tempChatId;
    return false;
}

TEST_F(StoreTest, AFailedMessageLeavesTheQueueAndIsFailed) {
    store->saveChatIntoData(false, 1, ownRow(0, "T"));
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "T", .message = "row T"});
    store->failUnsentMessage("T");
    EXPECT_FALSE(store->chechIfNewMessageExistWithTempId("T"));
    EXPECT_TRUE(isFailed(*store, "T"));
}

TEST_F(StoreTest, OnlyTheCustomersRowsThatNoStepStandsBehindAreFailedAsStranded) {
    struct Case {
        const char* name;
        ConversationsByUUID row;
        bool queued = false;
        bool uploading = false;
        bool failedAfter;
    };
    auto welcome = ownRow(0, "WELCOME", "welcomeMessage");
    welcome.isFromWidget = false;
    auto greeting = ownRow(0, "GREETING");
    greeting.isFromWidget = false;
    greeting.isWelcomeMessage = true;
    auto resolution = ownRow(0, "RESOLUTION", "system");
    resolution.isFromWidget = false;
    resolution.isResolved = true;
    auto alreadyFailed = ownRow(0, "FAILED");
    alreadyFailed.isFailed = true;
    auto elsewhere = ownRow(0, "ELSEWHERE");
    elsewhere.conversationUid = "OTHER";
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
        if (c.uploading) store->saveUploadsInFlight({*c.row.tempChatId}, "CONV");
    }
    store->saveChatIntoData(false, 1, elsewhere);

    const auto stranded = store->failStrandedRows("CONV");
    EXPECT_EQ(stranded, (std::vector<std::string>{"TEXT", "FILE"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isFailed(*store, *c.row.tempChatId), c.failedAfter);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE tempChatId = 'ELSEWHERE' AND isFailed = 1"), 0);
    EXPECT_TRUE(store->failStrandedRows("CONV").empty()) << "once failed, nothing more";
}

std::vector<std::string> queuedIds(DatabaseChat& store) {
    std::vector<std::string> queued;
    for (const auto& item : store.getAllUnSendNewChats()) queued.push_back(item.tempChatId.value_or(""));
    return queued;
}

TEST_F(StoreTest, ATopicChoicesItemsAreRecordedAndWithdrawnTogether) {
    for (const auto* id : {"GREETING", "NAME", "WELCOME", "CUSTOMER"}) {
        store->saveChatIntoData(false, 1, ownRow(0, id));
        store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = id});
    }
    store->saveTopicChoiceItems({"OLD"});
    store->saveTopicChoiceItems({"GREETING", "NAME", "WELCOME", ""});
    EXPECT_TRUE(store->getTopicChoiceItems("OLD").empty()) << "a choice with nothing queued is over";
    for (const auto* item : {"GREETING", "NAME", "WELCOME"})
        EXPECT_EQ(store->getTopicChoiceItems(item), (std::vector<std::string>{"GREETING", "NAME", "WELCOME"})) << item;
    EXPECT_TRUE(store->getTopicChoiceItems("CUSTOMER").empty());

    store->withdrawTopicChoiceItems("NAME", {"NAME", "WELCOME"}, {"GREETING"});
    EXPECT_TRUE(store->getTopicChoiceItems("GREETING").empty());
    EXPECT_EQ(queuedIds(*store), (std::vector<std::string>{"CUSTOMER"})) << "the customer's text is no part of the choice";
    std::vector<std::string> rows;
    for (const auto& row : store->getAllConversation("CONV")) rows.push_back(row.tempChatId.value_or(""));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"CUSTOMER", "GREETING"}));
}

// Two choices waiting at once (made offline, one after the other): each keeps its own items, and withdrawing
// or clearing one leaves the other's.
TEST_F(StoreTest, TwoTopicChoicesWaitingAtOnceKeepTheirOwnItems) {
    for (const auto* id : {"A1", "A2", "A3", "B1", "B2"}) {
        store->saveChatIntoData(false, 1, ownRow(0, id));
        store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = id});
    }
    store->saveTopicChoiceItems({"A1", "A2", "A3"});
    store->saveTopicChoiceItems({"B1", "B2"});
    EXPECT_EQ(store->getTopicChoiceItems("A2"), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(store->getTopicChoiceItems("B2"), (std::vector<std::string>{"B1", "B2"}));

    store->withdrawTopicChoiceItems("B1", {"B1", "B2"}, {});
    EXPECT_TRUE(store->getTopicChoiceItems("B1").empty());
    EXPECT_EQ(store->getTopicChoiceItems("A1"), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(queuedIds(*store), (std::vector<std::string>{"A1", "A2", "A3"}));

    // The first choice is delivered: a later choice's save lets go of it; clearing one choice keeps another.
    store->deleteUnSendNewChats();
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "C1"});
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "D1"});
    store->saveTopicChoiceItems({"C1"});
    EXPECT_TRUE(store->getTopicChoiceItems("A1").empty());
    store->saveTopicChoiceItems({"D1"});
    store->clearTopicChoiceItems("C1");
    EXPECT_TRUE(store->getTopicChoiceItems("C1").empty());
    EXPECT_EQ(store->getTopicChoiceItems("D1"), (std::vector<std::string>{"D1"}));
}

// A file made when the table held one choice at a time keeps that choice's items, as one choice.
TEST_F(StoreTest, TheTopicChoiceOfAnOlderFileKeepsItsItems) {
    inspect()->executeStatements(
        "DROP TABLE TOPICCHOICEITEMS; CREATE TABLE TOPICCHOICEITEMS (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
        "tempChatId TEXT UNIQUE); INSERT INTO TOPICCHOICEITEMS (tempChatId) VALUES ('GREETING'), ('NAME'), "
        "('WELCOME')");
    auto reopened = std::make_unique<DatabaseChat>();
    reopened->CreateChatDatabase();
    EXPECT_EQ(reopened->getTopicChoiceItems("WELCOME"), (std::vector<std::string>{"GREETING", "NAME", "WELCOME"}));
    reopened->withdrawTopicChoiceItems("NAME", {"NAME"}, {});
    EXPECT_TRUE(reopened->getTopicChoiceItems("GREETING").empty());
}

TEST_F(StoreTest, APendingRatingNamesItsResolutionCountsItsSendsAndEndsWhenTheServerShowsIt) {
    const ResolveFeedBackRequest rating{
        .conversationUid = "CONV", .feedback = "good", .callerAppType = 4, .rating = 4, .isSatisfied = true};
    store->savePendingFeedback(rating, 30);
    store->savePendingFeedback(rating, 31);
    auto pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].resolutionId, 30);
    EXPECT_EQ(pending[0].sends, 0);
    store->countPendingFeedbackSend(pending[0].key);
    store->countPendingFeedbackSend(pending[0].key);
    pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].sends, 2);
    EXPECT_EQ(pending[1].sends, 0);

    store->settlePendingFeedbackOf(30);
    pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].resolutionId, 31);
    store->settlePendingFeedbackOf(0);
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 1u) << "an unknown row settles nothing";

    // A newer resolution of the same conversation, by the server's id.
    auto record = ownRow(31, "R31", "system");
    record.isResolved = true;
    store->saveChatIntoData(false, 1, record);
    EXPECT_FALSE(store->hasResolutionAfter("CONV", 31));
    EXPECT_TRUE(store->hasResolutionAfter("CONV", 30));
    EXPECT_FALSE(store->hasResolutionAfter("OTHER", 30));

    // The rating goes onto the stored record of the row it rates.
    EXPECT_TRUE(store->rateStoredResolution(31, rating));
    EXPECT_FALSE(store->rateStoredResolution(32, rating));
    const auto rows = store->getAllConversation("CONV");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rating, 4);
    EXPECT_EQ(rows[0].feedback, "good");
}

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
    EXPECT_EQ(pending[0].resolutionId, 0);
    EXPECT_EQ(pending[0].sends, 0);
    reopened->countPendingFeedbackSend(pending[0].key);
    EXPECT_EQ(reopened->getAllPendingFeedbacks()[0].sends, 1);
    reopened->saveTopicChoiceItems({"A"});
    EXPECT_EQ(reopened->getTopicChoiceItems("A"), (std::vector<std::string>{"A"}));
}

} // namespace
