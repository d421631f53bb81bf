/*
 * Checks mergeHistoryPage, appendOlderPage and placeInStoreOrder, which keep a ConversationList
 * newest-first in the store's order. Rows go by timestamp; within one second they go by server id,
 * with rows still on their way above delivered ones; rows with no time sort last. A page is merged
 * only when each new row lands wholly above or below the shown rows. Otherwise the call returns
 * false and, in the cases checked, leaves the list as it was. Shown rows keep their content and
 * take only read state and missing stars from a page's copy, while a provisional row gives way to
 * its server copy.
 */
#include "chat/HistoryPageMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// Row with server id `id` and content "m" plus the id, so contents() shows the order. `time`
// supplies the day-and-time tail of the timestamp.
ConversationsByUUID row(std::int64_t id, const std::string& time, std::optional<std::string> tempChatId = {}) {
    return {.id = id, .tempChatId = std::move(tempChatId), .content = "m" + std::to_string(id),
            .timestamp = "2024-03-" + time};
}

// Texts of the rows, top to bottom, with "" for a row without content.
std::vector<std::string> contents(const ConversationList& list) {
    std::vector<std::string> texts;
    for (const auto& shown : list) texts.push_back(shown.content.value_or(""));
    return texts;
}

TEST(HistoryPageMerge, NewRowsGoAtTheEndTheyBelongToOrNowhere) {
    struct Case {
        const char* what;
        std::vector<ConversationsByUUID> page;
        bool merged;
        std::vector<std::string> shown;
    };
    // Two shown rows, one day apart, newest first.
    const std::vector<ConversationsByUUID> shown{row(5, "05T10:00:00"), row(4, "04T10:00:00")};
    // "a row between": row 9 is timed between 5 and 4, so the page is refused and 9 is not added.
    // "rows on both sides" is refused whole, so 6 does not go on top either. A page listed
    // oldest-first is refused as well.
    const Case cases[] = {
        {"older page", {row(3, "03T10:00:00"), row(2, "02T10:00:00")}, true, {"m5", "m4", "m3", "m2"}},
        {"older page overlapping", {row(4, "04T10:00:00"), row(3, "03T10:00:00")}, true, {"m5", "m4", "m3"}},
        {"newer rows", {row(7, "07T10:00:00"), row(6, "06T10:00:00"), row(5, "05T10:00:00")}, true,
         {"m7", "m6", "m5", "m4"}},
        {"a row between", {row(5, "05T10:00:00"), row(9, "04T12:00:00")}, false, {"m5", "m4"}},
        {"rows on both sides", {row(6, "06T10:00:00"), row(3, "03T10:00:00")}, false, {"m5", "m4"}},
        {"page out of order", {row(2, "02T10:00:00"), row(3, "03T10:00:00")}, false, {"m5", "m4"}},
        {"nothing new", {row(5, "05T10:00:00")}, true, {"m5", "m4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversationList list(shown);
        EXPECT_EQ(mergeHistoryPage(list, c.page), c.merged);
        EXPECT_EQ(contents(list), c.shown);
        // Every shown row must also be reachable through the id index, not just present in the
        // order.
        for (const auto& text : c.shown) {
            const auto id = std::stoll(text.substr(1));
            EXPECT_EQ(list.indexOfId(id).has_value(), true);
        }
    }
}

// Rows of one second (the server's times have no finer grain) go by the store's order: a row still on its way
// above the delivered ones, which go by server id; one that belongs between rows shown makes the caller read
// the store.
TEST(HistoryPageMerge, RowsOfOneSecondGoInTheStoresOrder) {
    // All rows fall in one second. A provisional id marks a row still on its way, which the cases
    // give server id 0.
    const auto at = [](std::int64_t id, const char* tempChatId = nullptr) {
        return row(id, "05T10:00:00", tempChatId ? std::optional<std::string>(tempChatId) : std::nullopt);
    };
    // "below a row on its way": the store's order is [T, 5001, 5000], so 5001 would land between
    // shown rows and the page is refused. When T's own copy comes back as 5001, it replaces the
    // provisional row at the top. As 4995, it would belong between 5000 and 4990, so the page is
    // refused.
    const struct {
        const char* what;
        std::vector<ConversationsByUUID> shown;
        std::vector<ConversationsByUUID> page;
        bool merged;
        std::vector<std::string> after;
    } cases[] = {
        {"a later id", {at(5000)}, {at(5001)}, true, {"m5001", "m5000"}},
        {"an earlier id", {at(5000)}, {at(4999)}, true, {"m5000", "m4999"}},
        {"two later ids",
         {at(5000), row(4, "04T10:00:00")},
         {at(5002), at(5001)},
         true,
         {"m5002", "m5001", "m5000", "m4"}},
        {"ids on both sides", {at(5000)}, {at(5001), at(4999)}, false, {"m5000"}},
        {"below a row on its way", {at(0, "T"), at(5000)}, {at(5001)}, false, {"m0", "m5000"}},
        {"a row on its way takes an id past a shown one",
         {at(0, "T"), at(5000), at(4999)},
         {at(5001, "T")},
         true,
         {"m5001", "m5000", "m4999"}},
        {"a row on its way takes an id below a shown one",
         {at(0, "T"), at(5000), at(4990)},
         {at(4995, "T")},
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversationList list(c.shown);
        EXPECT_EQ(mergeHistoryPage(list, c.page), c.merged);
        // A refused page with an empty `after` checks only the return value, not the list.
        if (c.merged || !c.after.empty()) EXPECT_EQ(contents(list), c.after);
    }
}

TEST(HistoryPageMerge, ALiveRowGoesWhereTheStoreListsIt) {
    // Same row builder, with the time defaulting to one shared second.
    const auto at = [](std::int64_t id, const char* time = "05T10:00:00", const char* tempChatId = nullptr) {
        return row(id, time, tempChatId ? std::optional<std::string>(tempChatId) : std::nullopt);
    };
    // A welcome prompt shown with id 0 and its own provisional id. Its case says the store does
    // not hold it.
    const auto prompt = [&] {
        auto shown = at(0, "05T10:00:00", "PROMPT");
        shown.type = "welcomeMessage";
        shown.content = "prompt";
        return shown;
    };
    // Row with no timestamp at all.
    const auto untimed = [](std::int64_t id) {
        return ConversationsByUUID{.id = id, .content = "m" + std::to_string(id)};
    };
    // `moved` expects removed to be set exactly when placeInStoreOrder moved the row from where
    // the merge left it. "a new text written by a clock behind the server's": the new row at :02
    // goes on top, but 5000 is at :05, so it moves below 5000 and stays above 4000 of an earlier
    // day. "an echo that took an id below a shown one": the echo replaces the provisional row at
    // the top, then drops below 5000 because 4999 is lower in the same second.
    const struct {
        const char* what;
        std::vector<ConversationsByUUID> shown;
        ConversationsByUUID live;
        std::vector<std::string> after;
        bool moved;
    } cases[] = {
        {"newer than everything shown", {at(5000), at(4000)}, at(5001), {"m5001", "m5000", "m4000"}, false},
        {"a lower id of the same second", {at(5000), at(4000)}, at(4999), {"m5000", "m4999", "m4000"}, true},
        {"an earlier second", {at(5000), at(4000, "04T10:00:00")}, at(4500, "05T09:00:00"),
         {"m5000", "m4500", "m4000"}, true},
        {"of the second of a row still on its way", {at(0, "05T10:00:00", "T"), at(5000)}, at(5001),
         {"m0", "m5001", "m5000"}, true},
        {"below a row without a server id, by id", {at(0, "05T10:00:00", "T"), at(5000)}, at(4999),
         {"m0", "m5000", "m4999"}, true},
        {"an echo that took an id below a shown one", {at(0, "05T10:00:00", "T"), at(5000), at(4000, "04T10:00:00")},
         at(4999, "05T10:00:00", "T"), {"m5000", "m4999", "m4000"}, true},
        {"a row on its way takes an id below a shown one",
         {at(0, "05T10:00:00", "T"), at(5000), at(4990)},
         at(4995, "05T10:00:00", "T"),
         {"m5000", "m4995", "m4990"},
         true},
        {"a row on its way takes an id above the shown ones",
         {at(0, "05T10:00:00", "T"), at(5000)},
         at(5001, "05T10:00:00", "T"),
         {"m5001", "m5000"},
         false},
        // The screen's own rows: the customer's new text and the resolution row.
        {"a new text of the newest row's second",
         {at(5000), at(4000)},
         at(0, "05T10:00:00", "NEW"),
         {"m0", "m5000", "m4000"},
         false},
        {"a new text written by a clock behind the server's",
         {at(5000, "05T10:00:05"), at(4000)},
         at(0, "05T10:00:02", "NEW"),
         {"m5000", "m0", "m4000"},
         true},
        {"of the second of the topics menu's prompt, which the store does not hold",
         {prompt(), at(5000, "05T09:00:00")},
         at(5001),
         {"m5001", "prompt", "m5000"},
         false},
        {"the own resolution row with an agent message written after the resolution",
         {at(5001, "05T10:00:05"), at(5000)},
         at(0, "05T10:00:01", "OWN"),
         {"m5001", "m0", "m5000"},
         true},
        // Many rows of one second: a later second above them, an earlier one below.
        {"an id between those of its second",
         {at(6000, "05T10:00:01"), at(0, "05T10:00:00", "T"), at(5007), at(5005), at(5003), at(5001), at(4999),
          at(4000, "04T10:00:00")},
         at(5002),
         {"m6000", "m0", "m5007", "m5005", "m5003", "m5002", "m5001", "m4999", "m4000"},
         true},
        {"the lowest id of its second",
         {at(6000, "05T10:00:01"), at(5007), at(5005), at(5003), at(5001), at(4000, "04T10:00:00")},
         at(4998),
         {"m6000", "m5007", "m5005", "m5003", "m5001", "m4998", "m4000"},
         true},
        {"the highest id of its second, below its rows on their way",
         {at(6000, "05T10:00:01"), at(0, "05T10:00:00", "T"), at(0, "05T10:00:00", "U"), at(5007), at(5005)},
         at(5009),
         {"m6000", "m0", "m0", "m5009", "m5007", "m5005"},
         true},
        {"a row on its way, at the top of its second",
         {at(6000, "05T10:00:01"), at(5007), at(5005), at(5003), at(4000, "04T10:00:00")},
         at(0, "05T10:00:00", "NEW"),
         {"m6000", "m0", "m5007", "m5005", "m5003", "m4000"},
         true},
        {"of a second with a welcome row shown without an id",
         {at(0, "05T10:00:00", "T"), prompt(), at(5003), at(5001), at(5000), at(4999), at(4998)},
         at(5002),
         {"m0", "prompt", "m5003", "m5002", "m5001", "m5000", "m4999", "m4998"},
         true},
        {"without a time, among rows without one",
         {at(5000), untimed(3), untimed(1)},
         untimed(2),
         {"m5000", "m3", "m2", "m1"},
         true},
        {"with a time, above the rows without one", {at(5000), untimed(3), untimed(1)}, at(4000, "04T10:00:00"),
         {"m5000", "m4000", "m3", "m1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversationList list(c.shown);
        // Merges first, then hands the result to placeInStoreOrder, which repositions the merged
        // row and reports its final index.
        const auto merged = placeInStoreOrder(list, mergeIntoConversation(list, c.live));
        EXPECT_EQ(contents(list), c.after);
        // The reported index must hold the live row, and a fresh lookup of the same message must
        // agree with it.
        EXPECT_EQ(list[merged.index].id, c.live.id);
        EXPECT_EQ(merged.removed.has_value(), c.moved);
        EXPECT_EQ(list.indexOfSameMessage(c.live), merged.index);
    }
}

// A greeting shown as the device wrote it takes the server's id and time from its echo: it goes where that
// time puts it, and rows placed after it weigh it by what it is now.
TEST(HistoryPageMerge, ARowWhoseTimeChangesGoesWhereItsNewTimePutsIt) {
    // The greeting sits on top at :09, above rows at :03 and :01.
    auto greeting = row(0, "05T10:00:09", "G");
    greeting.type = "welcomeMessage";
    ConversationList list(std::vector<ConversationsByUUID>{greeting, row(5000, "05T10:00:03"),
                                                           row(4000, "05T10:00:01")});
    // Every row's place weighed once already.
    EXPECT_EQ(placeInStoreOrder(list, {MergeResult::Kind::replaced, 1}).index, 1u);
    // The echo gives the greeting id 6000 and :02. That time now sorts it between 5000 at :03 and
    // 4000 at :01.
    list.modify(0, [](ConversationsByUUID& shown) {
        shown.id = 6000;
        shown.timestamp = "2024-03-05T10:00:02";
    });
    // Placed again from 0, the row moves to 1.
    const auto merged = placeInStoreOrder(list, {MergeResult::Kind::replaced, 0});
    EXPECT_EQ(merged.index, 1u);
    EXPECT_EQ(contents(list), (std::vector<std::string>{"m5000", "m0", "m4000"}));
    // Of the greeting's new second, with a lower id: below it.
    placeInStoreOrder(list, mergeIntoConversation(list, row(5500, "05T10:00:02")));
    EXPECT_EQ(contents(list), (std::vector<std::string>{"m5000", "m0", "m5500", "m4000"}));
    // A row whose date changes is weighed by its date.
    list.modify(1, [](ConversationsByUUID& shown) { shown.createdOn = Date::fromTimeIntervalSince1970(0); });
    // With createdOn at the Unix epoch, the row sinks below 4000 although its timestamp still
    // reads :02.
    placeInStoreOrder(list, {MergeResult::Kind::replaced, 1});
    EXPECT_EQ(contents(list), (std::vector<std::string>{"m5000", "m5500", "m4000", "m0"}));
}

TEST(HistoryPageMerge, AProvisionalRowTakesTheServersCopyAndAShownRowStays) {
    auto provisional = row(0, "05T10:00:00", "T1");
    auto shownReply = row(4, "04T10:00:00");
    shownReply.isSeen = true;
    ConversationList list(std::vector<ConversationsByUUID>{provisional, shownReply});
    // The server copy shares provisional id T1 and replaces the provisional row with id 6. The
    // copy of reply 4 brings changed text, which is dropped, and the row's read state stays.
    auto serverCopy = row(6, "05T10:00:00", "T1");
    auto replyAgain = row(4, "04T10:00:00");
    replyAgain.content = "changed";
    EXPECT_TRUE(mergeHistoryPage(list, {serverCopy, replyAgain}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 6);
    EXPECT_EQ(list[1].content, "m4");
    EXPECT_EQ(list[1].isSeen, true);
}

TEST(HistoryPageMerge, AShownRowTakesOnlyTheReadStateOfThePagesCopyAndNeverLosesIt) {
    struct Case {
        const char* what;
        bool shownSeen;
        bool pageSeen;
        bool seen;
        MergeResult::Kind kind;
    };
    // A page's read state is taken only when the shown row is unread, and that is reported as
    // replaced; otherwise the row is kept. Content is never taken from the page.
    const Case cases[] = {
        {"read on the page, not on the screen", false, true, true, MergeResult::Kind::replaced},
        {"read on the screen, not on the page", true, false, true, MergeResult::Kind::kept},
        {"read on neither", false, false, false, MergeResult::Kind::kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = row(4, "04T10:00:00");
        shown.isSeen = c.shownSeen;
        auto onPage = row(4, "04T10:00:00");
        onPage.isSeen = c.pageSeen;
        onPage.content = "changed";
        ConversationList list(std::vector<ConversationsByUUID>{row(5, "05T10:00:00"), shown});
        const auto merged = appendOlderPage(list, {onPage});
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(merged[0].kind, c.kind);
        EXPECT_EQ(merged[0].index, 1u);
        EXPECT_EQ(list[1].isSeen.value_or(false), c.seen);
        EXPECT_EQ(list[1].content, "m4");
        // The same through a whole page that also brings a newer row.
        ConversationList paged(std::vector<ConversationsByUUID>{row(5, "05T10:00:00"), shown});
        EXPECT_TRUE(mergeHistoryPage(paged, {row(6, "06T10:00:00"), row(5, "05T10:00:00"), onPage}));
        ASSERT_EQ(paged.size(), 3u);
        EXPECT_EQ(paged[2].isSeen.value_or(false), c.seen);
        EXPECT_EQ(paged[2].content, "m4");
    }
}

TEST(HistoryPageMerge, AShownResolutionWithoutStarsTakesThoseOfTheServersRecord) {
    auto resolution = row(4, "04T10:00:00");
    resolution.type = "system";
    resolution.isResolved = true;
    auto rated = resolution;
    rated.rating = 4;
    rated.feedback = "Kept nowhere";
    auto otherRated = rated;
    otherRated.rating = 2;
    struct Case {
        const char* what;
        ConversationsByUUID shown;
        ConversationsByUUID onPage;
        std::int64_t stars;
    };
    // A shown resolution without stars takes the page's 4. One with stars keeps its 4, whether the
    // page has none or 2.
    const Case cases[] = {
        {"none shown, the server's stars", resolution, rated, 4},
        {"stars shown, none on the page", rated, resolution, 4},
        {"stars shown stay", rated, otherRated, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversationList list(std::vector<ConversationsByUUID>{row(5, "05T10:00:00"), c.shown});
        // The page repeats row 5, so any change can only come from the resolution's copy.
        EXPECT_TRUE(mergeHistoryPage(list, {row(5, "05T10:00:00"), c.onPage}));
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].rating.value_or(0), c.stars);
    }
}

TEST(HistoryPageMerge, RowsWithoutATimeSortAsTheOldest) {
    ConversationList list(std::vector<ConversationsByUUID>{row(5, "05T10:00:00")});
    ConversationsByUUID untimed{.id = 1, .content = "m1"};
    // Untimed row 1 goes below timed row 5.
    EXPECT_TRUE(mergeHistoryPage(list, {untimed}));
    EXPECT_EQ(contents(list), (std::vector<std::string>{"m5", "m1"}));
    // Row 3 is timed a day before 5, so it would fall between 5 and the untimed row, and the page
    // is refused.
    EXPECT_FALSE(mergeHistoryPage(list, {row(3, "03T10:00:00")})) << "a timed row belongs above the untimed one";
}

} // namespace
} // namespace zorvane
