/*
 * Checks addSendMessageTemp, which turns a NewChatMessage being sent into a pending
 * ConversationsByUUID row stamped with a given time. message() builds a fully filled message of a
 * chosen type, and the tests vary only the type, the time and the optional local file path. They
 * cover the fields every kind shares, what only type "file" adds, the single local file entry, and
 * the timestamp following the time passed in.
 */
#include "chat/OutgoingMessageRow.h"

#include "platform/foundation/ScopedDeviceSettings.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

const Date tuesdayMorning = Date::fromTimeIntervalSince1970(1709622489); // 2024-03-05T07:08:09Z

// Fills every field, topic and source included, so tests can show which ones the row leaves out;
// isWelcomeMessage is true only for type "welcomeMessage".
NewChatMessage message(std::string type) {
    return NewChatMessage{
        .tempChatId = "temp-1",
        .customerId = 42,
        .name = "Ayesha",
        .agentId = 7,
        .groupId = 3,
        .message = "Hello",
        .source = "Mobile_IOS",
        .conversationUId = "conv-1",
        .isWelcomeMessage = type == "welcomeMessage",
        .isFromWidget = true,
        .type = std::move(type),
        .documentOrignalname = "Tax return.pdf",
        .documentName = "stored-77.pdf",
        .documentType = "application/pdf",
        .caption = "my caption",
        .fileUri = "file:///docs/tax.pdf",
        .topicId = 9,
        .topicMessage = "Taxes",
    };
}

TEST(OutgoingMessageRowTest, EveryKindIsAPendingRowUnderItsProvisionalId) {
    // Karachi: the row's time is UTC all the same.
    ScopedDeviceSettings settings("en_US", "Asia/Karachi");
    // "File" with a capital is kept as is in row.type, yet, as the next test shows, it does not
    // make a file row.
    for (const char* type : {"text", "welcomeMessage", "file", "File"}) {
        SCOPED_TRACE(type);
        const ConversationsByUUID row = addSendMessageTemp(message(type), tuesdayMorning);
        EXPECT_EQ(row.id, 0);
        EXPECT_EQ(row.tempChatId, "temp-1");
        EXPECT_EQ(row.customerId, 42);
        EXPECT_EQ(row.agentId, 7);
        EXPECT_EQ(row.groupId, 3);
        EXPECT_EQ(row.toUserId, 0);
        EXPECT_EQ(row.fromUserId, 0);
        EXPECT_EQ(row.tiggerevent, 0);
        EXPECT_EQ(row.content, "Hello");
        EXPECT_EQ(row.customerName, "Ayesha");
        EXPECT_EQ(row.conversationUid, "conv-1");
        EXPECT_EQ(row.type, type);
        // Formatted with no zone suffix or fraction, the same shape the incoming conversion
        // parses.
        EXPECT_EQ(row.timestamp, "2024-03-05T07:08:09");
        EXPECT_EQ(row.sender, "");
        EXPECT_EQ(row.receiver, "");
        EXPECT_EQ(row.groupName, "");
        EXPECT_EQ(row.pageId, "");
        EXPECT_EQ(row.pageName, "");
        EXPECT_EQ(row.caption, "my caption");
        EXPECT_EQ(row.isFromWidget, true);
        EXPECT_EQ(row.isPrivate, false);
        // A pending row: not a new chat, status not yet updated, neither received nor failed, and
        // isSeen left unset rather than false.
        EXPECT_EQ(row.isNotNewChat, true);
        EXPECT_EQ(row.isUpdateStatus, false);
        EXPECT_EQ(row.isSeen, std::nullopt);
        EXPECT_EQ(row.isFailed, false);
        EXPECT_EQ(row.isReceived, false);
        // Not carried over from the message.
        EXPECT_EQ(row.source, std::nullopt);
        EXPECT_EQ(row.topicId, std::nullopt);
        EXPECT_EQ(row.topicMessage, std::nullopt);
        EXPECT_EQ(row.createdOn, std::nullopt);
        EXPECT_EQ(row.customerConnectionId, std::nullopt);
    }
}

TEST(OutgoingMessageRowTest, OnlyTypeFileMakesAFileRow) {
    struct Case {
        const char* type;
        const char* conversationType;
        bool isShowLocalFiles;
        std::optional<bool> isWelcomeMessage;
    };
    // isWelcomeMessage is copied for the non-file kinds but left unset for a file row, and only
    // the file row gets files and a fileLocalUri.
    const Case cases[] = {
        {"text", "text", false, false},
        {"welcomeMessage", "text", false, true},
        {"File", "text", false, false},
        {"file", "multimedia", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ConversationsByUUID row = addSendMessageTemp(message(c.type), tuesdayMorning);
        EXPECT_EQ(row.conversationType, c.conversationType);
        EXPECT_EQ(row.isShowLocalFiles, c.isShowLocalFiles);
        EXPECT_EQ(row.isWelcomeMessage, c.isWelcomeMessage);
        EXPECT_EQ(row.files.has_value(), c.isShowLocalFiles);
        EXPECT_EQ(row.fileLocalUri.has_value(), c.isShowLocalFiles);
    }
}

TEST(OutgoingMessageRowTest, AFileRowHasOneLocalEntryForThePickedFile) {
    // The third argument is the picked file's local path, stored both on the row and in its single
    // entry.
    const ConversationsByUUID picked = addSendMessageTemp(message("file"), tuesdayMorning, "/docs/picked.pdf");
    ASSERT_TRUE(picked.files.has_value());
    ASSERT_EQ(picked.files->size(), 1u);
    const FileDataModel& entry = picked.files->front();
    // The entry's url is the message's fileUri and its name fields come from documentName and
    // documentOrignalname; icon and caption stay unset although the message has a caption.
    EXPECT_EQ(entry.url, "file:///docs/tax.pdf");
    EXPECT_EQ(entry.type, "application/pdf");
    EXPECT_EQ(entry.documentName, "stored-77.pdf");
    EXPECT_EQ(entry.documentOriginalName, "Tax return.pdf");
    EXPECT_EQ(entry.isLocalFile, true);
    EXPECT_EQ(entry.fileLocalUri, "/docs/picked.pdf");
    EXPECT_EQ(entry.icon, std::nullopt);
    EXPECT_EQ(entry.caption, std::nullopt);
    EXPECT_EQ(picked.fileLocalUri, "/docs/picked.pdf");

    // A picked file without a local address: the row says "", the entry nothing.
    const ConversationsByUUID bare = addSendMessageTemp(message("file"), tuesdayMorning);
    // Without a path the row's fileLocalUri is "" but the entry's is unset, so code reading either
    // must handle both forms.
    EXPECT_EQ(bare.fileLocalUri, "");
    EXPECT_EQ(bare.files->front().fileLocalUri, std::nullopt);
}

TEST(OutgoingMessageRowTest, EachConversionReadsTheClockAnew) {
    const NewChatMessage text = message("text");
    EXPECT_EQ(addSendMessageTemp(text, tuesdayMorning).timestamp, "2024-03-05T07:08:09");
    // One second later gives 07:08:10, so each call's timestamp comes from its own time argument.
    EXPECT_EQ(addSendMessageTemp(text, tuesdayMorning.addingTimeInterval(1)).timestamp, "2024-03-05T07:08:10");
}

} // namespace
} // namespace zorvane
