/*
 * Checks that server copies of one message fold into a single row of a ConversationList, whether
 * they arrive by the receive, bulk or sync path and in whatever order, and how the lookup helpers
 * report positions. The fixture list holds the customer's provisional row (server id 0,
 * provisional id "temp-1") just below the newest agent row. Each Arrival turns the server's record
 * of that message into a row through one path and merges it with mergeIntoConversation; the sync
 * paths pass WhenAlreadyShown::keep. The tests then check the MergeResult's kind, index and
 * removed position along with the row's ids and flags.
 */
#include "chat/ConversationLookups.h"
#include "chat/ConversationMerge.h"
#include "chat/IncomingMessageRows.h"
#include "chat/OutgoingMessageRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// Fixed send time given to every provisional row built in this file; no test here compares it.
const Date tuesdayMorning = Date::fromTimeIntervalSince1970(1709622489);

// An agent message with server id `id`, not from the widget, turned into a row by the receive path
// and built with no provisional id.
ConversationsByUUID agentRow(std::int64_t id) {
    return getConversationFromReceiveMsg(RecieveMessage{.id = id, .content = "agent " + std::to_string(id),
                                                        .type = "text", .isFromWidget = false});
}

// A conversation of three agent rows with the customer's provisional row in the middle (index 1).
ConversationList conversationWithPendingRow() {
    // Starts as [30, 20, 10]. Each insertAtTop pushes the rest down, giving [40, provisional, 30,
    // 20, 10].
    ConversationList list({agentRow(30), agentRow(20), agentRow(10)});
    list.insertAtTop(addSendMessageTemp(
        NewChatMessage{.tempChatId = "temp-1", .message = "Hello", .isFromWidget = true, .type = "text"},
        tuesdayMorning));
    list.insertAtTop(agentRow(40));
    return list;
}

// The server's copy of the provisional message: the same provisional id and text, now with server
// id 501 and a conversation id.
RecieveMessage echoOfPendingRow() {
    return RecieveMessage{.id = 501, .tempChatId = "temp-1", .content = "Hello", .type = "text",
                          .conversationUid = "conv-1", .isFromWidget = true};
}

// What the server says about the same message on each road, turned into rows and merged as the
// screen merges them.
using Arrival = std::function<MergeResult(ConversationList&)>;
// Receive path: the live echo of the sent message, merged without a WhenAlreadyShown choice.
const Arrival echo = [](ConversationList& list) {
    return mergeIntoConversation(list, getConversationFromReceiveMsg(echoOfPendingRow()));
};
// The stored form of the echo. Without its provisional id it cannot match the provisional row, as
// the bare-copy test shows, and can only meet the row once the echo has given it id 501.
ConversationsByUUID serversRecord(bool withTempChatId) {
    ConversationsByUUID record = convertReceiveIntoConversationsByUUID(echoOfPendingRow());
    if (!withTempChatId) record.tempChatId = std::nullopt;
    return record;
}
// Bulk path: the stored record, still carrying "temp-1".
const Arrival bulk = [](ConversationList& list) {
    return mergeIntoConversation(list, getConversationFromBulkReceiveMsg(serversRecord(true)));
};
// Sync paths pass keep. A row already settled is left as shown, but a provisional row is still
// replaced.
const Arrival sync = [](ConversationList& list) {
    return mergeIntoConversation(list, getConversationFromSyncItem(serversRecord(true)), WhenAlreadyShown::keep);
};
const Arrival syncWithoutTempChatId = [](ConversationList& list) {
    return mergeIntoConversation(list, getConversationFromSyncItem(serversRecord(false)), WhenAlreadyShown::keep);
};

// The provisional row at index 1 takes the echo's server id but keeps its provisional id and its
// place. Nothing is removed, and the id index follows the new id.
TEST(ConversationMergeTest, AnEchoReplacesItsProvisionalRowInPlace) {
    ConversationList list = conversationWithPendingRow();
    const MergeResult result = echo(list);
    EXPECT_EQ(result.kind, MergeResult::Kind::replaced);
    EXPECT_EQ(result.index, 1u);
    EXPECT_EQ(result.removed, std::nullopt);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1].id, 501);
    EXPECT_EQ(list[1].tempChatId, "temp-1");
    EXPECT_EQ(list[1].isUpdateStatus, true);
    EXPECT_EQ(list.indexOfId(501), 1u);
}

TEST(ConversationMergeTest, OneMessageIsOneRowWhicheverRoadsBringItAndInWhateverOrder) {
    struct Road {
        const char* name;
        Arrival arrive;
    };
    const std::vector<Road> roads{{"echo", echo}, {"bulk", bulk}, {"sync", sync}, {"sync-bare", syncWithoutTempChatId}};
    // Starting sorted lets next_permutation visit all 24 orders of the four paths before it
    // returns false.
    std::vector<int> order{0, 1, 2, 3};
    do {
        std::string trace;
        for (int i : order) trace += std::string(roads[static_cast<std::size_t>(i)].name) + " ";
        // The trace names the order, so a failure shows which of the 24 orders broke.
        SCOPED_TRACE(trace);
        ConversationList list = conversationWithPendingRow();
        // Each order runs twice, so every path must also match a row already settled rather than
        // add another.
        for (int round = 0; round < 2; ++round) {
            for (int i : order) roads[static_cast<std::size_t>(i)].arrive(list);
        }
        // Four agent rows plus one row for message 501. When the bare sync copy comes first it
        // goes in as a sixth row, and a later path carrying "temp-1" must fold it back.
        ASSERT_EQ(list.size(), 5u);
        const auto rows = std::count_if(list.begin(), list.end(), [](const auto& r) { return r.id == 501; });
        EXPECT_EQ(rows, 1);
        // The server id and the provisional id must lead to the same row.
        const std::size_t index = list.indexOfId(501).value();
        EXPECT_EQ(list.indexOfTempChatId("temp-1"), index);
        EXPECT_EQ(list[index].isNotNewChat, true);
        EXPECT_EQ(list[index].isUpdateStatus, true);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Trace: the bare copy matches nothing and goes on top, giving [501, 40, provisional, 30, 20, 10].
// The echo settles the provisional row at 2, removes the copy at 0, and reports the settled row's
// shifted index, 1.
TEST(ConversationMergeTest, ACopyWithoutProvisionalIdIsFoldedIntoTheRowItsEchoSettles) {
    ConversationList list = conversationWithPendingRow();
    EXPECT_EQ(syncWithoutTempChatId(list).kind, MergeResult::Kind::inserted);
    ASSERT_EQ(list.size(), 6u); // the provisional row is now at index 2
    const MergeResult result = echo(list);
    EXPECT_EQ(result.kind, MergeResult::Kind::replaced);
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(result.index, 1u);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1].id, 501);
    EXPECT_EQ(list[0].id, 40);
}

TEST(ConversationMergeTest, ASyncItemLeavesASettledRowAloneButSettlesAProvisionalOne) {
    ConversationList list = conversationWithPendingRow();
    EXPECT_EQ(sync(list).kind, MergeResult::Kind::replaced);
    EXPECT_EQ(list[1].id, 501);

    // A second sync copy with different text is kept, not applied, so the settled row keeps
    // "Hello" and its index is reported.
    ConversationsByUUID again = getConversationFromSyncItem(serversRecord(true));
    again.content = "changed";
    const MergeResult kept = mergeIntoConversation(list, again, WhenAlreadyShown::keep);
    EXPECT_EQ(kept.kind, MergeResult::Kind::kept);
    EXPECT_EQ(kept.index, 1u);
    EXPECT_EQ(list[1].content, "Hello");

    // An agent message the list already has, by server id.
    EXPECT_EQ(mergeIntoConversation(list, agentRow(20), WhenAlreadyShown::keep).kind, MergeResult::Kind::kept);
    EXPECT_EQ(list.size(), 5u);
}

// The row is settled and marked read. A bulk copy with no provisional id then matches by server id
// alone and must leave both the read state and "temp-1" in place.
TEST(ConversationMergeTest, AReplacedRowNeverGoesBackFromSeenNorLosesItsIds) {
    ConversationList list = conversationWithPendingRow();
    echo(list);
    list.modify(1, [](ConversationsByUUID& r) { r.isSeen = true; });
    mergeIntoConversation(list, getConversationFromBulkReceiveMsg(serversRecord(false)));
    EXPECT_EQ(list[1].isSeen, true);
    EXPECT_EQ(list[1].tempChatId, "temp-1");

    // An echo with no server id still finds the row through "temp-1" and must not clear id 501 or
    // its index entry.
    RecieveMessage withoutId = echoOfPendingRow();
    withoutId.id = std::nullopt;
    EXPECT_EQ(mergeIntoConversation(list, getConversationFromReceiveMsg(withoutId)).index, 1u);
    EXPECT_EQ(list[1].id, 501);
    EXPECT_EQ(list.indexOfId(501), 1u);
}

// A live agent message goes to index 0, while a history page goes below. Row 10 is already shown
// and is kept; 9 and 8 follow at 6 and 7 of the now six-row list.
TEST(ConversationMergeTest, NewMessagesGoOnTopAndHistoryPagesBelow) {
    ConversationList list = conversationWithPendingRow();
    EXPECT_EQ(mergeIntoConversation(list, agentRow(50)).index, 0u);
    const auto results = appendOlderPage(list, {agentRow(10), agentRow(9), agentRow(8)});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].kind, MergeResult::Kind::kept);
    EXPECT_EQ(results[1].kind, MergeResult::Kind::inserted);
    EXPECT_EQ(results[1].index, 6u);
    EXPECT_EQ(results[2].index, 7u);
    std::vector<std::int64_t> ids;
    for (const auto& r : list) ids.push_back(r.id);
    // The 0 is the provisional row's server id.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{50, 40, 0, 30, 20, 10, 9, 8}));
}

TEST(ConversationMergeTest, TheServersRecordOfAResolutionTakesThePlaceOfTheScreensOwnRow) {
    // Builds a resolution row of a conversation. Only id 0 stands for the screen's own row and
    // gets provisional id "own-resolution"; a rating also sets feedback.
    auto resolution = [](std::int64_t id, std::string conversation, std::optional<std::int64_t> rating) {
        ConversationsByUUID row = agentRow(id);
        row.type = "system";
        row.isResolved = true;
        row.conversationUid = std::move(conversation);
        row.timestamp = "2024-03-05T14:07:09";
        row.tempChatId = id == 0 ? std::optional<std::string>("own-resolution") : std::nullopt;
        // Comma operator: all three assignments run only when a rating is given.
        if (rating) row.rating = rating, row.feedback = "thanks", row.isFeedback = true;
        return row;
    };
    ConversationList list({agentRow(30), agentRow(20)});
    list.insertAtTop(resolution(0, "conv-1", 4));
    // Another conversation's resolution, and a plain row, are other messages.
    EXPECT_EQ(mergeIntoConversation(list, resolution(70, "conv-2", std::nullopt)).kind, MergeResult::Kind::inserted);
    EXPECT_EQ(mergeIntoConversation(list, agentRow(71)).kind, MergeResult::Kind::inserted);

    // The record the store paired with the own row carries its provisional id.
    auto paired = resolution(60, "conv-1", std::nullopt);
    paired.tempChatId = "own-resolution";
    // The paired record finds the own row by its provisional id. The row takes server id 60 but
    // keeps its own rating 4 and feedback flag, and the list stays at five rows.
    const auto results = appendOlderPage(list, {paired});
    EXPECT_EQ(results[0].kind, MergeResult::Kind::replaced);
    ASSERT_EQ(list.size(), 5u);
    const auto& merged = list[results[0].index];
    EXPECT_EQ(merged.id, 60);
    EXPECT_EQ(merged.tempChatId, "own-resolution");
    EXPECT_EQ(merged.rating, 4);
    EXPECT_EQ(merged.isFeedback, true);
    // Once settled, a second copy is the same row again.
    EXPECT_EQ(appendOlderPage(list, {resolution(60, "conv-1", std::nullopt)})[0].kind, MergeResult::Kind::kept);
    EXPECT_EQ(list.size(), 5u);

    // The record of a later resolution, arriving first and paired with nothing, leaves an earlier own row to
    // its own record.
    auto earlier = resolution(0, "conv-1", 5);
    earlier.timestamp = "2024-03-05T15:00:00";
    earlier.tempChatId = "own-earlier";
    list.insertAtTop(earlier);
    auto later = resolution(80, "conv-1", std::nullopt);
    later.timestamp = "2024-03-05T16:00:00";
    EXPECT_EQ(mergeIntoConversation(list, later).kind, MergeResult::Kind::inserted);
    auto record = resolution(79, "conv-1", std::nullopt);
    record.timestamp = "2024-03-05T15:00:00";
    record.tempChatId = "own-earlier";
    const auto merged2 = appendOlderPage(list, {record});
    EXPECT_EQ(merged2[0].kind, MergeResult::Kind::replaced);
    EXPECT_EQ(list[merged2[0].index].tempChatId, "own-earlier");
    EXPECT_EQ(list[merged2[0].index].rating, 5);
    EXPECT_EQ(list.size(), 7u);
}

TEST(ConversationMergeTest, OnlyTheCurrentConversationsMessagesBelong) {
    // Only an exact match of the conversation id counts; a missing or empty id does not belong.
    EXPECT_TRUE(belongsToConversation("conv-1", "conv-1"));
    EXPECT_FALSE(belongsToConversation("conv-2", "conv-1"));
    EXPECT_FALSE(belongsToConversation(std::nullopt, "conv-1"));
    EXPECT_FALSE(belongsToConversation("", "conv-1"));
}

TEST(ConversationLookupsTest, SearchesFindTheNewestMatchAndLeaveThePositionWhenNothingMatches) {
    // The list ends as [t, 7, 7, 3, t]. Two rows share "t" and two share server id 7, so each
    // search must report the topmost, newest match.
    ConversationList list({agentRow(7), agentRow(7), agentRow(3)});
    list.insertAtTop(addSendMessageTemp(NewChatMessage{.tempChatId = "t", .type = "text"}, tuesdayMorning));
    list.append(addSendMessageTemp(NewChatMessage{.tempChatId = "t", .type = "text"}, tuesdayMorning));

    std::int64_t addedConversationPos = -1;
    EXPECT_TRUE(isContainConversationByUIdTemp(list, "t", addedConversationPos));
    EXPECT_EQ(addedConversationPos, 0);
    EXPECT_TRUE(isContainConversationId(list, 7, addedConversationPos));
    EXPECT_EQ(addedConversationPos, 1);
    EXPECT_EQ(getConversationById(list, 3, addedConversationPos).id, 3);
    EXPECT_EQ(addedConversationPos, 3);
    // getConversationById returns a reference into the list, not a separate row.
    EXPECT_EQ(&getConversationById(list, 3, addedConversationPos), &list[3]);

    // Misses, an empty provisional id and server id 0 (every provisional row has it) leave it at 3.
    EXPECT_FALSE(isContainConversationByUIdTemp(list, "u", addedConversationPos));
    EXPECT_FALSE(isContainConversationByUIdTemp(list, "", addedConversationPos));
    EXPECT_FALSE(isContainConversationId(list, 99, addedConversationPos));
    EXPECT_FALSE(isContainConversationId(list, 0, addedConversationPos));
    // A miss returns a row with server id 0 and leaves the position at 3.
    EXPECT_EQ(getConversationById(list, 99, addedConversationPos).id, 0);
    EXPECT_EQ(addedConversationPos, 3);

    // On an empty list the searches fail and the position keeps its last value.
    ConversationList empty;
    EXPECT_FALSE(isContainConversationByUIdTemp(empty, "t", addedConversationPos));
    EXPECT_FALSE(isContainConversationId(empty, 7, addedConversationPos));
    EXPECT_EQ(addedConversationPos, 3);
}

} // namespace
} // namespace zorvane
