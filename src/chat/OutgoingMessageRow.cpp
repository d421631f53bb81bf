/*
 * Builds the provisional row for a message the customer sends, and adapts a "NewChat" message to
 * the reply of a file upload. conversationTypeFor is also the rule the incoming-row builders use.
 */
#include "chat/OutgoingMessageRow.h"

#include "chat/ChatTimeTexts.h"

namespace zorvane {

// Comparing the optional with a string is false when no type is present, and the match is exact.
// Missing, "text" and "File" all give "text".
std::string conversationTypeFor(const std::optional<std::string>& type) {
    return type == "file" ? "multimedia" : "text";
}

ConversationsByUUID addSendMessageTemp(const NewChatMessage& recieveMessage, Date now,
                                       const std::optional<SharedText>& pendingFileLocalUri) {
    const NewChatMessage& m = recieveMessage;
    const bool isFile = m.type == "file";
    ConversationsByUUID row;
    row.customerId = m.customerId;
    row.toUserId = 0;
    row.agentId = m.agentId;
    row.tempChatId = m.tempChatId;
    row.fromUserId = 0;
    row.groupId = m.groupId;
    row.content = m.message;
    row.timestamp = getCurretDateTime(now);
    row.sender = "";
    row.receiver = "";
    row.type = m.type;
    row.groupName = "";
    row.tiggerevent = 0;
    row.customerName = m.name;
    row.conversationUid = m.conversationUId;
    // Every sender says whose row it is; a message that does not stays the record's default.
    if (m.isFromWidget) row.isFromWidget = m.isFromWidget;
    row.isPrivate = false;
    row.conversationType = conversationTypeFor(m.type);
    row.pageId = "";
    row.pageName = "";
    row.caption = m.caption;
    row.isNotNewChat = true;
    row.isUpdateStatus = false;
    row.isShowLocalFiles = isFile;
    // A file row gets exactly one local entry and never the welcome mark. A text row takes
    // isWelcomeMessage from the message and gets no files.
    if (isFile) {
        row.files = std::vector<FileDataModel>{FileDataModel{
            .url = m.fileUri,
            .type = m.documentType,
            .documentName = m.documentName,
            .documentOriginalName = m.documentOrignalname,
            .isLocalFile = true,
            .fileLocalUri = pendingFileLocalUri,
        }};
        // With no picked-file content, the row stores an empty SharedText while the file entry
        // keeps the missing value.
        row.fileLocalUri = pendingFileLocalUri.value_or(SharedText());
    } else {
        row.isWelcomeMessage = m.isWelcomeMessage;
    }
    return row;
}

NewChatMessage withUploadedFile(NewChatMessage message, const UploadNewFilesData& file) {
    message.message = file.documentOrignalName;
    // The original name falls back to the stored name, and then to "", when the upload's reply
    // names no original.
    message.documentOrignalname = file.documentOrignalName ? file.documentOrignalName : file.documentName.value_or("");
    message.documentName = file.documentName.value_or("");
    message.documentType = file.documentType;
    message.caption = file.caption;
    return message;
}

} // namespace zorvane
