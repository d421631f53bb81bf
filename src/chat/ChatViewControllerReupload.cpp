// Re-upload of a failed attachment row from the content the row kept.
#include "chat/ChatViewController.h"

#include "chat/UploadsInFlight.h"
#include "composer/AttachmentContent.h"
#include "platform/foundation/Base64.h"
#include "platform/ui/View.h"

namespace zorvane {

void ChatViewController::btnReuploadTapped(UIObject& sender) {
    const auto* button = dynamic_cast<const View*>(&sender);
    if (!button || button->tag() < 0) return;
    const auto index = static_cast<std::size_t>(button->tag());
    // The list may have changed since the cell was drawn; a tag past its end names no row.
    if (index >= conversationArrayList.size()) return;
    const auto id = conversationArrayList[index].tempChatId.value_or("");
    if (!resendFailedText(id) && !reuploadAttachment(id)) reloadRow(index); // the cell shows its failed state again
}

bool ChatViewController::reuploadAttachment(const std::string& tempChatIdOfRow) {
    // A row without an id could not be found again by the upload's answer, so it is not sent.
    if (closed_ || tempChatIdOfRow.empty()) return false;
    const auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfRow);
    if (!index) return false;
    const auto& row = conversationArrayList[*index];
    const auto content = Base64::decodeLenient(row.fileLocalUri.value_or(""));
    // A voice row stored before its recording was read has no content yet: it is read from the recording.
    if (!content || content->empty()) return reuploadFromRecording(tempChatIdOfRow);
    const FileDataModel file = row.files && !row.files->empty() ? row.files->front() : FileDataModel{};
    // A row read back from the store may lack its file entry: the name is then the row's text, and the
    // type is what the content says it is.
    const auto name = safeAttachmentName(file.documentName.value_or(row.content.value_or("")));
    const auto type = file.type && !file.type->empty()
                          ? *file.type
                          : attachmentContentType(*content, URL::fileURL("/" + name).pathExtension());
    // An upload of this row under way already settles it: a second one would send the file twice.
    if (!UploadsInFlight::shared().begin(*dbChatObj, {tempChatIdOfRow}, conversationUuID)) return true;
    UploadFilesDataModel item{.tempChatID = tempChatIdOfRow,
                              .file = Base64::encode(*content),
                              .fileName = name,
                              .contentType = type,
                              .conversationUId = row.conversationUid.value_or(conversationUuID),
                              .caption = row.caption};
    uploadFilesToServer(conversationUuID, {std::move(item)}, tempChatIdOfRow);
    return true;
}

} // namespace zorvane
