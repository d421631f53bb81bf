/*
 * Checks the functions that turn incoming chat data into stored ConversationsByUUID rows: a
 * received message, a read-receipt rebuild, a bulk item, a sync item, and two plain
 * field-for-field converters. The echo() message and oneFile list feed most cases. expectDelivered
 * holds the flag set that the received, bulk and sync paths share. The receipt tests start from a
 * row made by getConversationFromReceiveMsg, so they depend on that path too. Many cases assert
 * what is dropped or defaulted, not only what is copied.
 */
#include "chat/IncomingMessageRows.h"

#include "ChatTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

using testing::jsonOf;

const Date tuesdayMorning = Date::fromTimeIntervalSince1970(1709622489); // 2024-03-05T07:08:09Z

// A single image entry, compared by its JSON text through jsonOf, so every FileDataModel field
// takes part in the comparison.
const std::vector<FileDataModel> oneFile{FileDataModel{.url = "https://files/1.png", .type = "image/png"}};

// Fills every RecieveMessage field with its own value, so a wrongly mapped field shows up; id 501
// and tempChatId "temp-1" are what later tests expect each conversion to keep.
RecieveMessage echo() {
    return RecieveMessage{
        .id = 501,
        .toUserId = 8,
        .fromUserId = 9,
        .groupId = 3,
        .groupName = "Support",
        .tempChatId = "temp-1",
        .sender = "Ayesha",
        .content = "Hello",
        .type = "text",
        .forwardedTo = 11,
        .customerId = 42,
        .customerName = "Ayesha",
        .agentId = 7,
        .receiver = "Agent",
        .timestamp = "2024-03-05T07:08:09",
        .conversationUid = "conv-1",
        .isFromWidget = true,
        .isSeen = true,
        .isPrivate = false,
        .tiggerevent = 2,
        .pageId = "p",
        .pageName = "page",
        .caption = "cap",
        .voiceDuration = "0:07",
        .source = "web",
        .files = oneFile,
    };
}

// The flags every delivered row carries: not a new chat, status updated, received, and neither
// seen nor failed. Received, bulk and sync rows all get these; receipt rebuilds do not, because
// they clear isReceived.
void expectDelivered(const ConversationsByUUID& row) {
    EXPECT_EQ(row.isNotNewChat, true);
    EXPECT_EQ(row.isUpdateStatus, true);
    EXPECT_EQ(row.isSeen, false);
    EXPECT_EQ(row.isFailed, false);
    EXPECT_EQ(row.isReceived, true);
}

TEST(IncomingMessageRowsTest, AReceivedMessageBecomesADeliveredRowUnderItsProvisionalId) {
    // Karachi: createdOn is read as UTC all the same.
    testing::TestEnvironment env{{.locale = "en_US", .zone = "Asia/Karachi"}};
    const ConversationsByUUID row = getConversationFromReceiveMsg(echo());
    EXPECT_EQ(row.id, 501);
    EXPECT_EQ(row.tempChatId, "temp-1");
    EXPECT_EQ(row.customerId, 42);
    EXPECT_EQ(row.toUserId, 8);
    EXPECT_EQ(row.agentId, 7);
    EXPECT_EQ(row.fromUserId, 9);
    EXPECT_EQ(row.groupId, 3);
    EXPECT_EQ(row.tiggerevent, 2);
    EXPECT_EQ(row.content, "Hello");
    EXPECT_EQ(row.conversationUid, "conv-1");
    EXPECT_EQ(row.conversationType, "text");
    EXPECT_EQ(row.caption, "cap");
    EXPECT_EQ(row.voiceDuration, "0:07");
    // The timestamp "2024-03-05T07:08:09", with a T separator and no fraction, is the form that
    // parses; the variants tried in AReceivedMessageFillsWhatItLacks do not.
    EXPECT_EQ(row.createdOn, tuesdayMorning);
    EXPECT_EQ(jsonOf(row.files), jsonOf(oneFile));
    EXPECT_EQ(row.isFromWidget, true);
    // The message's own seen flag is not read, nor its source or forwarding.
    expectDelivered(row);
    EXPECT_EQ(row.source, std::nullopt);
    EXPECT_EQ(row.forwardedTo, std::nullopt);
    // These two stay unset rather than becoming false, unlike isFromWidget and isPrivate on the
    // bulk path.
    EXPECT_EQ(row.isShowLocalFiles, std::nullopt);
    EXPECT_EQ(row.isWelcomeMessage, std::nullopt);
}

TEST(IncomingMessageRowsTest, AReceivedMessageFillsWhatItLacks) {
    // With only type and files set, every number defaults to 0 and caption to "". createdOn stays
    // unset because there is no timestamp to parse, and files becomes an empty list rather than
    // nullopt.
    RecieveMessage bare{.type = "file", .files = std::nullopt};
    const ConversationsByUUID row = getConversationFromReceiveMsg(bare);
    EXPECT_EQ(row.id, 0);
    EXPECT_EQ(row.customerId, 0);
    EXPECT_EQ(row.toUserId, 0);
    EXPECT_EQ(row.agentId, 0);
    EXPECT_EQ(row.caption, "");
    EXPECT_EQ(row.createdOn, std::nullopt);
    EXPECT_EQ(jsonOf(row.files), "[]");
    EXPECT_EQ(row.conversationType, "multimedia");
    expectDelivered(row);

    // Only the exact lowercase "file" maps to "multimedia". Every other type maps to "text",
    // including "FILE" and "welcomeMessage", so the match is case-sensitive.
    const std::pair<const char*, const char*> kinds[] = {
        {"file", "multimedia"}, {"text", "text"}, {"welcomeMessage", "text"}, {"system", "text"}, {"FILE", "text"}};
    for (const auto& [type, conversationType] : kinds) {
        EXPECT_EQ(getConversationFromReceiveMsg(RecieveMessage{.type = type}).conversationType, conversationType);
    }
    // An empty string, a space instead of T, and a fractional second each leave createdOn unset
    // rather than failing the conversion.
    for (const char* timestamp : {"", "2024-03-05 07:08:09", "2024-03-05T07:08:09.250"}) {
        EXPECT_EQ(getConversationFromReceiveMsg(RecieveMessage{.timestamp = timestamp}).createdOn, std::nullopt);
    }
}

// A received row loaded with what a receipt rebuild must drop or reset: source, local file
// address, local-files and welcome flags, rating, feedback and a seen flag. Caption and
// voiceDuration are cleared so the test can see the rebuild write "" back.
ConversationsByUUID ownSeenRow() {
    ConversationsByUUID row = getConversationFromReceiveMsg(echo());
    row.source = "Mobile_IOS";
    row.fileLocalUri = "/docs/x";
    row.isShowLocalFiles = true;
    row.isWelcomeMessage = false;
    row.rating = 4;
    row.feedback = "good";
    row.isSeen = true;
    row.caption = std::nullopt;
    row.voiceDuration = std::nullopt;
    return row;
}

TEST(IncomingMessageRowsTest, AReceiptRebuildKeepsTheMessageAndItsProvisionalId) {
    const ConversationsByUUID from = ownSeenRow();
    const ConversationsByUUID row = getConversationFromRedReciept(from);
    EXPECT_EQ(row.id, 501);
    EXPECT_EQ(row.tempChatId, "temp-1");
    EXPECT_EQ(row.content, "Hello");
    EXPECT_EQ(jsonOf(row.files), jsonOf(oneFile));
    EXPECT_EQ(row.createdOn, from.createdOn);
    EXPECT_EQ(row.timestamp, from.timestamp);
    EXPECT_EQ(row.isFromWidget, true);
    // Caption and voiceDuration were unset on the source row; the rebuild writes "" for both.
    EXPECT_EQ(row.caption, "");
    EXPECT_EQ(row.voiceDuration, "");
    EXPECT_EQ(row.isUpdateStatus, true);
    EXPECT_EQ(row.isNotNewChat, true);
    EXPECT_EQ(row.isSeen, false);
    EXPECT_EQ(row.isFailed, false);
    // Unlike delivered rows, a rebuild clears isReceived, and it clears isSeen even though the
    // source row had it true.
    EXPECT_EQ(row.isReceived, false);
    for (const auto& dropped : {row.source, row.feedback}) EXPECT_EQ(dropped, std::nullopt);
    EXPECT_EQ(row.fileLocalUri, std::nullopt);
    EXPECT_EQ(row.isShowLocalFiles, std::nullopt);
    EXPECT_EQ(row.isWelcomeMessage, std::nullopt);
    EXPECT_EQ(row.rating, std::nullopt);
}

TEST(IncomingMessageRowsTest, AReceiptChangesOnlyTheCustomersOwnRow) {
    // The receipt's conversation and detail id match echo()'s conversationUid and id, 501.
    const ReadReceiptRequest seen{.conversationUId = "conv-1", .conversationDetailId = 501, .isSeen = true};
    auto stored = getConversationFromReceiveMsg(echo());
    stored.source = "Mobile_IOS";
    stored.customerEmail = "mina@example.test";
    stored.fileLocalUri = SharedText("Y29udGVudA==");
    stored.isWelcomeMessage = false;
    // Fields set only on the stored row come through unchanged, so the result is the stored row
    // with its read state updated, not a row rebuilt from a message.
    const auto own = rowAfterReadReceipt(stored, seen);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->isSeen, true);
    EXPECT_EQ(own->isUpdateStatus, true);
    EXPECT_EQ(own->tempChatId, "temp-1");
    // The read state alone changes: what the row was stored with stays.
    EXPECT_EQ(own->source, "Mobile_IOS");
    EXPECT_EQ(own->customerEmail, "mina@example.test");
    EXPECT_EQ(own->fileLocalUri, SharedText("Y29udGVudA=="));
    EXPECT_EQ(own->isWelcomeMessage, false);
    EXPECT_EQ(own->createdOn, stored.createdOn);

    // The same message with isFromWidget false, or unset, yields no row: only rows with
    // isFromWidget true are changed.
    RecieveMessage agentMessage = echo();
    agentMessage.isFromWidget = false;
    EXPECT_EQ(rowAfterReadReceipt(getConversationFromReceiveMsg(agentMessage), seen), std::nullopt);
    agentMessage.isFromWidget = std::nullopt;
    EXPECT_EQ(rowAfterReadReceipt(getConversationFromReceiveMsg(agentMessage), seen), std::nullopt);
}

TEST(IncomingMessageRowsTest, ABulkItemBecomesADeliveredRowWithEmptyDefaults) {
    ConversationsByUUID item;
    item.id = 900;
    item.tempChatId = "temp-9";
    item.type = "file";
    // createdOn and status are set only to show they are not carried over; an unset isFromWidget
    // becomes false.
    item.createdOn = tuesdayMorning;
    item.status = 1;
    item.isFromWidget = std::nullopt;
    const ConversationsByUUID row = getConversationFromBulkReceiveMsg(item);
    EXPECT_EQ(row.id, 900);
    EXPECT_EQ(row.tempChatId, "temp-9");
    // conversationType is derived from type "file" as on the receive path, while type itself is
    // copied as is.
    EXPECT_EQ(row.conversationType, "multimedia");
    EXPECT_EQ(row.type, "file");
    // Every text field the item lacks becomes "" and every number 0, so the row has no unset
    // strings or ids.
    for (const auto& text : {row.conversationUid, row.customerName, row.sender, row.content, row.groupName,
                             row.timestamp, row.receiver, row.pageId, row.pageName, row.caption, row.voiceDuration}) {
        EXPECT_EQ(text, "");
    }
    for (const auto& number : {row.toUserId, row.agentId, row.customerId, row.fromUserId, row.groupId, row.tiggerevent}) {
        EXPECT_EQ(number, 0);
    }
    EXPECT_EQ(jsonOf(row.files), "[]");
    EXPECT_EQ(row.isFromWidget, false);
    EXPECT_EQ(row.isPrivate, false);
    expectDelivered(row);
    // Not taken over.
    EXPECT_EQ(row.createdOn, std::nullopt);
    EXPECT_EQ(row.status, std::nullopt);
}

TEST(IncomingMessageRowsTest, ASyncItemKeepsEverythingAndGetsTheReceivedFlags) {
    // Starts from a bulk conversion, so strings and numbers are already filled; the lines after it
    // set values that disagree with the delivered flags.
    ConversationsByUUID item = getConversationFromBulkReceiveMsg(ConversationsByUUID{.id = 77, .tempChatId = "t"});
    item.createdOn = tuesdayMorning;
    item.type = "file";
    item.conversationType = "text";
    item.isSeen = true;
    item.isNotNewChat = false;
    item.isReceived = false;
    const ConversationsByUUID row = getConversationFromSyncItem(item);
    EXPECT_EQ(row.id, 77);
    EXPECT_EQ(row.tempChatId, "t");
    EXPECT_EQ(row.createdOn, tuesdayMorning);
    // conversationType is recomputed from type "file" and replaces the "text" set on the item,
    // while createdOn, unlike on the bulk path, is kept.
    EXPECT_EQ(row.conversationType, "multimedia");
    // The item's isSeen true, isNotNewChat false and isReceived false are all replaced by the
    // delivered flags.
    expectDelivered(row);
}

TEST(IncomingMessageRowsTest, PlainConvertersCopyFieldForField) {
    // Unlike getConversationFromReceiveMsg, this copies forwardedTo and isSeen. It sets
    // conversationType to "" and status to 0, leaves createdOn unset, and gives source "" even
    // though echo() has one.
    const ConversationsByUUID fromReceive = convertReceiveIntoConversationsByUUID(echo());
    EXPECT_EQ(fromReceive.id, 501);
    EXPECT_EQ(fromReceive.tempChatId, "temp-1");
    EXPECT_EQ(fromReceive.forwardedTo, 11);
    EXPECT_EQ(fromReceive.isSeen, true);
    EXPECT_EQ(fromReceive.source, "");
    EXPECT_EQ(fromReceive.conversationType, "");
    EXPECT_EQ(fromReceive.status, 0);
    EXPECT_EQ(fromReceive.isNotNewChat, false);
    EXPECT_EQ(fromReceive.isReceived, true);
    EXPECT_EQ(fromReceive.createdOn, std::nullopt);

    // An acknowledgement record. The conversion keeps its tempChatId, email, source and
    // conversationType, but not its id, isResolved or rating.
    const Conversations ack{.id = 501, .customerEmail = "a@b.c", .status = std::nullopt, .tempChatId = "temp-1",
                            .source = "Mobile_IOS", .isResolved = true, .conversationType = "text", .rating = 5};
    const ConversationsByUUID fromAck = convertConversationsIntoConversationsByUUID(ack);
    // id becomes 0 although the record has 501, and an unset status becomes 0.
    EXPECT_EQ(fromAck.id, 0);
    EXPECT_EQ(fromAck.status, 0);
    EXPECT_EQ(fromAck.tempChatId, "temp-1");
    EXPECT_EQ(fromAck.customerEmail, "a@b.c");
    EXPECT_EQ(fromAck.source, "Mobile_IOS");
    EXPECT_EQ(fromAck.conversationType, "text");
    EXPECT_EQ(fromAck.isResolved, false);
    EXPECT_EQ(fromAck.isReceived, false);
    EXPECT_EQ(fromAck.tiggerevent, 0);
    EXPECT_EQ(fromAck.rating, std::nullopt);
}

} // namespace
} // namespace zorvane
