// Rows only this device has: a rating waiting for a connection, the screen's own resolution row until the
// server's record of the resolution arrives, and the welcome rows, which stay the organisation's.
#include "store/StoreFixture.h"
#include "support/CommitsRefused.h"

#include <algorithm>

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

ConversationsByUUID resolution(std::int64_t id, std::optional<std::string> tempChatId,
                               std::optional<std::int64_t> rating, std::string conversation = "CONV",
                               std::string timestamp = "2024-03-05T14:07:09") {
    ConversationsByUUID row{.id = id,
                            .tempChatId = std::move(tempChatId),
                            .timestamp = std::move(timestamp),
                            .type = "system",
                            .conversationUid = std::move(conversation),
                            .isResolved = true};
    if (rating) {
        row.rating = rating;
        row.feedback = "rated " + std::to_string(*rating);
        row.isFeedback = true;
    }
    return row;
}

std::vector<ConversationsByUUID> resolutions(DatabaseChat& store, const std::string& conversation = "CONV") {
    std::vector<ConversationsByUUID> out;
    for (auto& row : store.getAllConversation(conversation))
        if (row.type == "system") out.push_back(std::move(row));
    return out;
}

TEST_F(StoreTest, AFileMadeBeforeThePendingFeedbackTableOpensWithItsRowsAndGetsTheTable) {
    store->saveChatData(1, message(5, "T", "kept"));
    store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "Q", .message = "queued"});
    inspect()->executeStatements("DROP TABLE PENDINGCONVERSATIONFEEDBACK");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'PENDINGCONVERSATIONFEEDBACK'"), 0);

    auto reopened = std::make_unique<DatabaseChat>();
    reopened->CreateChatDatabase();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS"), 1);
    EXPECT_EQ(reopened->getAllUnSendNewChats().size(), 1u);

    // Each rating is an entry of its own, read oldest first, and leaves by its key alone.
    const ResolveFeedBackRequest first{
        .conversationUid = "CONV", .feedback = "good", .callerAppType = 4, .rating = 4, .isSatisfied = true};
    const ResolveFeedBackRequest second{
        .conversationUid = "CONV-2", .feedback = "", .callerAppType = 4, .rating = 2, .isSatisfied = true};
    reopened->savePendingFeedback(first);
    reopened->savePendingFeedback(second);
    auto pending = reopened->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].request.feedback, "good");
    EXPECT_EQ(pending[0].request.rating, 4);
    EXPECT_TRUE(pending[0].request.isSatisfied);
    EXPECT_EQ(pending[1].request.conversationUid, "CONV-2");
    reopened->deletePendingFeedback(pending[0].key);
    pending = reopened->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].request.rating, 2);
}

TEST_F(StoreTest, TheServersRecordOfAResolutionTakesTheOwnRowsPlaceKeepingTheRatingGiven) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> ownRating;    // the answer on the screen's own row, if any
        std::optional<std::int64_t> recordRating; // the rating the server's record carries
        std::int64_t expected;
        // From the second opening on, when the record then carries another.
        std::optional<std::int64_t> laterRecordRating = std::nullopt;
        std::int64_t expectedLater = 0;
    };
    const Case cases[] = {
        {"the record before the feedback reached the server", 4, std::nullopt, 4},
        {"the record with the feedback", 4, 4, 4},
        {"a skipped rating", std::nullopt, std::nullopt, 0},
        // Rated elsewhere, or given again meanwhile: the server's record of the stars is what shows.
        {"the record carrying a rating of its own", 4, 2, 2},
        {"the record first without the feedback, later with a rating of its own", 4, std::nullopt, 4, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inspect()->executeStatements("DELETE FROM CUSTOMERCONVERSATIONS");
        store->saveChatIntoData(false, 1, resolution(0, "OWN", c.ownRating));
        // The same record arrives on every opening; from the first, the one row shows the stars.
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE(opening);
            const bool later = opening > 0 && c.laterRecordRating;
            store->saveChatIntoData(true, 1,
                                    resolution(900, std::nullopt, later ? c.laterRecordRating : c.recordRating));
            store->pairResolutionRecords("CONV");
            const auto rows = resolutions(*store);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].id, 900);
            EXPECT_EQ(rows[0].rating, later ? c.expectedLater : c.expected);
        }
    }

    // Another conversation's resolution, and a second resolution of this one, are rows of their own. The
    // record of a resolution is known by its time: a record of a later one leaves an earlier own row alone.
    store->saveChatIntoData(true, 1, resolution(901, std::nullopt, std::nullopt, "CONV-2"));
    store->saveChatIntoData(false, 1, resolution(0, "OWN-2", 5, "CONV", "2024-03-05T15:00:00"));
    store->saveChatIntoData(false, 1, resolution(0, "OWN-3", 2, "CONV", "2024-03-05T16:00:00"));
    store->saveChatIntoData(true, 1, resolution(960, std::nullopt, std::nullopt, "CONV", "2024-03-05T16:00:00"));
    store->pairResolutionRecords("CONV");
    store->saveChatIntoData(true, 1, resolution(950, std::nullopt, std::nullopt, "CONV", "2024-03-05T15:00:00"));
    store->pairResolutionRecords("CONV");
    const auto rows = resolutions(*store);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 960);
    EXPECT_EQ(rows[0].rating, 2);
    EXPECT_EQ(rows[1].id, 950);
    EXPECT_EQ(rows[1].rating, 5);
    EXPECT_EQ(resolutions(*store, "CONV-2").size(), 1u);
}

// The server stamps its record of a resolution by a clock of its own: the record within the tolerance of the
// status's time takes the own row and the rating pending for it; only a later resolution (a record past the
// tolerance, or one of a higher id once the rating's own record is known) supersedes the rating, stored with
// it. A rating superseded was never sent: its row shows no stars from that commit, and stays; unless the
// record it was given on carries it, which the server took. A rating its own record carries was taken, its
// answer lost: it is pending no more, and sent no more.
TEST_F(StoreTest, ARecordWithinTheToleranceTakesTheRatingAndOnlyALaterResolutionSupersedesIt) {
    struct Record {
        std::int64_t id;
        const char* timestamp;
        std::optional<std::int64_t> rating = std::nullopt; // the rating the record carries
    };
    const struct {
        const char* name;
        std::vector<Record> records; // in the order they are stored
        std::int64_t paired;         // the record that took the own row; 0: none
        std::size_t rows;            // resolution rows stored
        bool stillPending;
        bool ratedAfterTheRecords = false; // the records stored first, the rating given on the screen then
        bool recordsBeforeTheStatus = false; // the records stored before the status the rating answers
    } cases[] = {
        {"at the status's time", {{900, "2024-03-05T14:07:09"}}, 900, 1, true},
        {"a second later", {{900, "2024-03-05T14:07:10"}}, 900, 1, true},
        {"three seconds later", {{900, "2024-03-05T14:07:12"}}, 900, 1, true},
        {"a second earlier", {{900, "2024-03-05T14:07:08"}}, 900, 1, true},
        {"at the tolerance", {{900, "2024-03-05T14:07:39"}}, 900, 1, true},
        {"past the tolerance", {{900, "2024-03-05T14:07:40"}}, 0, 2, false},
        {"an earlier resolution", {{900, "2024-03-05T14:06:38"}}, 0, 2, true},
        {"its record, then a later one within the tolerance",
         {{900, "2024-03-05T14:07:10"}, {901, "2024-03-05T14:07:11"}},
         900,
         2,
         false},
        {"two in the status's second",
         {{900, "2024-03-05T14:07:09"}, {901, "2024-03-05T14:07:09"}},
         900,
         2,
         false},
        {"its record again", {{900, "2024-03-05T14:07:12"}, {900, "2024-03-05T14:07:12"}}, 900, 1, true},
        {"an earlier resolution's record first, then its own nearer one",
         {{899, "2024-03-05T14:07:08"}, {900, "2024-03-05T14:07:09"}},
         900,
         2,
         true},
        {"its own record carrying the rating, further than an earlier one",
         {{899, "2024-03-05T14:07:08"}, {900, "2024-03-05T14:07:12", 4}},
         900,
         2,
         false},
        // A page lists the newest first: the rating's own record, carrying it, after a later resolution's.
        {"a later resolution's record, then its own carrying the rating, in one reply",
         {{901, "2024-03-05T14:08:00"}, {900, "2024-03-05T14:07:10", 4}},
         900,
         2,
         false},
        {"rated after its record came, three seconds later",
         {{900, "2024-03-05T14:07:12"}},
         900,
         1,
         true,
         true},
        {"rated after its record came, a second earlier", {{900, "2024-03-05T14:07:08"}}, 900, 1, true, true},
        {"rated after an earlier resolution's record and its own, carrying the rating, came",
         {{899, "2024-03-05T14:07:08"}, {900, "2024-03-05T14:07:12", 4}},
         900,
         2,
         false,
         true},
        {"rated after an earlier resolution's record, stored before the status, two seconds earlier",
         {{899, "2024-03-05T14:07:07"}},
         0,
         2,
         true,
         true,
         true},
        {"rated after its record of the status's second, stored before the status",
         {{900, "2024-03-05T14:07:09"}},
         900,
         1,
         true,
         true,
         true},
    };
    const ResolveFeedBackRequest rating{.conversationUid = "CONV",
                                        .feedback = "rated 4",
                                        .callerAppType = 4,
                                        .rating = 4,
                                        .isSatisfied = true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inspect()->executeStatements(
            "DELETE FROM CUSTOMERCONVERSATIONS; DELETE FROM PENDINGCONVERSATIONFEEDBACK");
        // The rating and its own row are stored in one commit, and pair as the records' reply does, with what
        // the store held when the status came.
        std::int64_t storedBeforeStatus = store->newestRowKey();
        const auto rate = [&] {
            store->runInTransaction([&] {
                store->savePendingFeedback(rating, "2024-03-05T14:07:09", "OWN");
                store->saveChatIntoData(false, 1, resolution(0, "OWN", 4));
                if (c.ratedAfterTheRecords)
                    store->pairResolutionRecords("CONV",
                                                 DatabaseChat::RatedOwnRow{"OWN", storedBeforeStatus});
            });
        };
        if (!c.ratedAfterTheRecords) rate();
        // The records come in one reply: once they are stored, they pair.
        store->runInTransaction([&] {
            for (const auto& record : c.records)
                store->saveChatIntoData(
                    true, 1, resolution(record.id, std::nullopt, record.rating, "CONV", record.timestamp));
            store->pairResolutionRecords("CONV");
        });
        if (c.recordsBeforeTheStatus) storedBeforeStatus = store->newestRowKey();
        if (c.ratedAfterTheRecords) rate();

        const auto rows = resolutions(*store);
        EXPECT_EQ(rows.size(), c.rows);
        const auto own =
            std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.tempChatId == "OWN"; });
        ASSERT_NE(own, rows.end());
        EXPECT_EQ(own->id, c.paired);
        // A record of the server's that carries the stars keeps them.
        const bool recordCarriesIt = std::any_of(c.records.begin(), c.records.end(), [&](const Record& record) {
            return record.id == c.paired && record.rating == 4;
        });
        EXPECT_EQ(own->rating.value_or(0), c.stillPending || recordCarriesIt ? 4 : 0);
        for (const auto& row : rows)
            if (row.tempChatId != "OWN") EXPECT_NE(row.rating.value_or(0), 4) << row.id;
        EXPECT_EQ(store->getAllPendingFeedbacks().size(), c.stillPending ? 1u : 0u);
        // A rating the server's record carries was taken: it is no rating left unsent.
        const bool told = !c.stillPending && !recordCarriesIt;
        const auto notSent = store->takeRatingsNotSent();
        ASSERT_EQ(notSent.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_EQ(notSent[0].rowTempChatId, "OWN");
            EXPECT_EQ(notSent[0].resolvedAt, "2024-03-05T14:07:09");
            EXPECT_EQ(notSent[0].rating, 4);
            EXPECT_EQ(notSent[0].why, "a newer resolution has come");
        }
    }
}

// A status of a later second supersedes the ratings pending for earlier resolutions of its conversation; one
// of their own second may be the same resolution again. An answer to a status supersedes them all.
TEST_F(StoreTest, ALaterStatusSupersedesTheRatingsPendingForEarlierResolutions) {
    const ResolveFeedBackRequest rating{
        .conversationUid = "CONV", .feedback = "good", .callerAppType = 4, .rating = 4, .isSatisfied = true};
    store->savePendingFeedback(rating, "2024-03-05T14:07:09", "FIRST");
    store->savePendingFeedback(rating, "2024-03-05T14:07:20", "SECOND");
    store->supersedePendingFeedback("OTHER", "2024-03-05T15:00:00");
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 2u);
    store->supersedePendingFeedback("CONV", "2024-03-05T14:07:20");
    const auto pending = store->getAllPendingFeedbacks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].resolvedAt, "2024-03-05T14:07:20");
    store->supersedePendingFeedback("CONV");
    EXPECT_TRUE(store->getAllPendingFeedbacks().empty());
    std::vector<std::string> notSent;
    for (const auto& dropped : store->takeRatingsNotSent()) notSent.push_back(dropped.rowTempChatId);
    EXPECT_EQ(notSent, (std::vector<std::string>{"FIRST", "SECOND"}));
    EXPECT_TRUE(store->takeRatingsNotSent().empty()) << "told twice";
}

// A drop whose commit fails leaves the rating pending and its stars shown, and tells of nothing.
TEST_F(StoreTest, ARatingDroppedInACommitThatFailsStaysPendingAndShown) {
    const ResolveFeedBackRequest rating{
        .conversationUid = "CONV", .feedback = "rated 4", .callerAppType = 4, .rating = 4, .isSatisfied = true};
    store->runInTransaction([&] {
        store->savePendingFeedback(rating, "2024-03-05T14:07:09", "OWN");
        store->saveChatIntoData(false, 1, resolution(0, "OWN", 4));
    });
    {
        zorvane::testing::CommitsRefused refused(store->databasePath);
        store->supersedePendingFeedback("CONV");
    }
    EXPECT_EQ(store->getAllPendingFeedbacks().size(), 1u);
    const auto rows = resolutions(*store);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rating, 4);
    EXPECT_TRUE(store->takeRatingsNotSent().empty());
    store->supersedePendingFeedback("CONV");
    EXPECT_EQ(resolutions(*store)[0].rating.value_or(0), 0);
    EXPECT_EQ(store->takeRatingsNotSent().size(), 1u);
}

// A dropped rating takes off only the stars this device put on its row: its own row's, or those a record that
// came without a rating took at pairing. A rating the server's record carries stays, whichever commit drops
// the pending one, and on any later opening of the store: the same rating means the server took it (its
// answer was lost), so it is no rating left unsent; another is the server's, and the one given here was not
// sent.
TEST_F(StoreTest, ADroppedRatingTakesOffOnlyTheStarsThisDevicePutOnItsRow) {
    const struct {
        const char* name;
        std::vector<std::optional<std::int64_t>> records; // the record's rating at each arrival; none: unpaired
        std::int64_t shown;                               // the stars the row shows after the drop
        bool told;                                        // a rating not sent is told
    } cases[] = {
        {"the own row, no record yet", {}, 0, true},
        {"a record without a rating took the stars", {std::nullopt}, 0, true},
        {"the record carries the rating given", {4}, 4, false},
        {"the record carries a rating of its own", {2}, 2, true},
        {"the record came without, then with the rating given", {std::nullopt, 4}, 4, false},
        {"the record came without, then with a rating of its own", {std::nullopt, 2}, 2, true},
    };
    const ResolveFeedBackRequest rating{
        .conversationUid = "CONV", .feedback = "rated 4", .callerAppType = 4, .rating = 4, .isSatisfied = true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inspect()->executeStatements("DELETE FROM CUSTOMERCONVERSATIONS; DELETE FROM PENDINGCONVERSATIONFEEDBACK");
        store->runInTransaction([&] {
            store->savePendingFeedback(rating, "2024-03-05T14:07:09", "OWN");
            store->saveChatIntoData(false, 1, resolution(0, "OWN", 4));
        });
        for (const auto& stars : c.records) {
            store->saveChatIntoData(true, 1, resolution(900, std::nullopt, stars));
            store->pairResolutionRecords("CONV");
        }
        // A store opened again knows whose stars they are.
        auto reopened = std::make_unique<DatabaseChat>();
        reopened->CreateChatDatabase();
        reopened->supersedePendingFeedback("CONV");
        EXPECT_TRUE(reopened->getAllPendingFeedbacks().empty());
        const auto rows = resolutions(*reopened);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].tempChatId, "OWN");
        EXPECT_EQ(rows[0].rating.value_or(0), c.shown);
        const auto notSent = reopened->takeRatingsNotSent();
        ASSERT_EQ(notSent.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(notSent[0].rating, 4);
            EXPECT_EQ(notSent[0].starsTaken, c.shown == 0);
        }
    }
}

// Pending ratings of a file kept before the store knew whose stars a row shows: a rating whose row shows
// exactly its stars is taken to have put them there, as that version took it; another's row keeps its own.
TEST_F(StoreTest, PendingRatingsOfAnOlderFileKnowWhoseStarsTheirRowsShow) {
    store->saveChatIntoData(false, 1, resolution(0, "OWN", 4));
    auto record = resolution(900, "PAIRED", 2, "CONV", "2024-03-05T15:00:00");
    store->saveChatIntoData(true, 1, record);
    inspect()->executeStatements(
        "DROP TABLE PENDINGCONVERSATIONFEEDBACK; CREATE TABLE PENDINGCONVERSATIONFEEDBACK (ID INTEGER PRIMARY KEY "
        "AUTOINCREMENT, conversationUid TEXT, feedback TEXT, callerAppType INTEGER, rating INTEGER, isSatisfied "
        "BOOL, resolvedAt TEXT, sends INTEGER, rowTempChatId TEXT); INSERT INTO PENDINGCONVERSATIONFEEDBACK "
        "(conversationUid, feedback, callerAppType, rating, isSatisfied, resolvedAt, sends, rowTempChatId) VALUES "
        "('CONV', 'rated 4', 4, 4, 1, '2024-03-05T14:07:09', 0, 'OWN'), "
        "('CONV', 'rated 5', 4, 5, 1, '2024-03-05T15:00:00', 0, 'PAIRED')");
    auto reopened = std::make_unique<DatabaseChat>();
    reopened->CreateChatDatabase();
    reopened->supersedePendingFeedback("CONV");
    const auto rows = resolutions(*reopened);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows)
        EXPECT_EQ(row.rating.value_or(0), row.tempChatId == "OWN" ? 0 : 2) << row.tempChatId.value_or("");
    EXPECT_EQ(reopened->takeRatingsNotSent().size(), 2u);
}

// The screen's own resolution row stands for the server's record of its resolution until a record that pairs
// with no own row comes stamped past the tolerance after it: that record is the one the server's history
// holds.
TEST_F(StoreTest, AnOwnResolutionRowStandsForItsRecordUntilAnUnpairedLaterRecordComes) {
    const struct {
        const char* name;
        std::optional<ConversationsByUUID> record;
        bool awaits;
    } cases[] = {
        {"no record", std::nullopt, true},
        {"a record within the tolerance, not paired yet", resolution(900, std::nullopt, std::nullopt, "CONV",
                                                                     "2024-03-05T14:07:39"), true},
        {"an earlier resolution's record", resolution(900, std::nullopt, std::nullopt, "CONV",
                                                      "2024-03-05T14:00:00"), true},
        {"another own row's record, later", resolution(900, "OTHER", std::nullopt, "CONV", "2024-03-05T15:00:00"),
         true},
        {"another conversation's record, later", resolution(900, std::nullopt, std::nullopt, "CONV-2",
                                                            "2024-03-05T15:00:00"), true},
        {"a record past the tolerance", resolution(900, std::nullopt, std::nullopt, "CONV", "2024-03-05T14:07:40"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inspect()->executeStatements("DELETE FROM CUSTOMERCONVERSATIONS");
        store->saveChatIntoData(false, 1, resolution(0, "OWN", std::nullopt));
        if (c.record) store->saveChatIntoData(true, 1, *c.record);
        EXPECT_EQ(store->ownResolutionRowAwaitsRecord("OWN"), c.awaits);
        EXPECT_FALSE(store->ownResolutionRowAwaitsRecord("NONE"));
    }
    store->saveChatIntoData(false, 1, message(0, "TEXT", "not a resolution"));
    EXPECT_FALSE(store->ownResolutionRowAwaitsRecord("TEXT"));
}

TEST_F(StoreTest, WelcomeRowsStayTheOrganisationsWhateverTheServersCopySays) {
    auto welcome = message(0, "W", "We are closed");
    welcome.type = "welcomeMessage";
    welcome.isWelcomeMessage = true;
    welcome.isFromWidget = false;
    store->saveChatIntoData(false, 1, welcome);
    auto echo = welcome;
    echo.id = 70;
    echo.isFromWidget = true;
    store->saveChatIntoData(true, 1, echo);

    const auto rows = store->getAllConversation("CONV");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 70);
    EXPECT_EQ(rows[0].isFromWidget, false);
}

} // namespace
