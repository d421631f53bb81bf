// Re-upload of a failed attachment row from the content the row kept, or from its file when the row was stored
// before its content; or, when the server holds its file already, its file message sent again.
#include "chat/ChatViewController.h"

#include "chat/OutgoingMessageRow.h"
#include "chat/UploadsInFlight.h"
#include "composer/AttachmentContent.h"
#include "platform/foundation/Base64.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"

#include <algorithm>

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
    if (closed_ || tempChatIdOfRow.empty() || uploads_->hasEnded()) return false;
    const auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfRow);
    if (!index) return false;
    // Only a failed row is sent again; one on its way already needs nothing.
    if (conversationArrayList[*index].isFailed != true) return false;
    // An upload of this row under way already, begun by this screen or an earlier one, settles it: a second
    // one would send the file twice.
    if (uploads_->isRunning(tempChatIdOfRow)) return true;
    // The server holds the file already: only its message failed.
    if (const auto uploaded = dbChatObj->getUploadedFile(tempChatIdOfRow))
        return resendUploadedFileMessage(tempChatIdOfRow, *uploaded);
    if (const auto held = dbChatObj->unkeptSend(tempChatIdOfRow); held && held->uploaded)
        return resendUploadedFileMessage(tempChatIdOfRow, *held->uploaded);
    const auto& row = conversationArrayList[*index];
    const SharedText content = row.fileLocalUri.value_or(SharedText());
    // A row stored before its content was read is read from its file.
    if (content.empty()) return reuploadFromSource(tempChatIdOfRow);
    const FileDataModel file = row.files && !row.files->empty() ? row.files->front() : FileDataModel{};
    // A row read back from the store may lack its file entry: the name is then the row's text, and the
    // type is what the content says it is.
    const auto name = safeAttachmentName(file.documentName.value_or(row.content.value_or("")));
    if (!uploads_->begin(*dbChatObj, {tempChatIdOfRow}, conversationUuID)) return true;
    UploadFilesDataModel item{.tempChatID = tempChatIdOfRow,
                              .file = content,
                              .fileName = name,
                              .contentType = file.type,
                              .conversationUId = row.conversationUid.value_or(conversationUuID),
                              .caption = row.caption};
    // The content goes as the row keeps it. It is checked, and its type read, on a worker, and the upload writes
    // its body there too, so that the loop never touches the whole content.
    DispatchQueue::global().async([weak = weakSelf(), store = dbChatObj, uploads = uploads_,
                                   item = std::move(item)]() mutable {
        bool readable = false;
        if (const auto decoded = Base64::decodeLenient(*item.file); decoded && !decoded->empty()) {
            readable = true;
            if (!item.contentType || item.contentType->empty())
                item.contentType =
                    attachmentContentType(*decoded, URL::fileURL("/" + item.fileName.value_or("")).pathExtension());
        }
        DispatchQueue::main().async([weak, store, uploads, readable, item = std::move(item)]() mutable {
            if (uploads->hasEnded()) return;
            const auto id = item.tempChatID.value_or("");
            auto screen = weak.lock();
            if (!screen || screen->closed_) {
                if (store) failUnstartedUploads(*store, *uploads, {id});
                return;
            }
            if (readable) return screen->uploadShownAttachmentRows({std::move(item)});
            // Content that is no file stays failed: nothing goes out.
            uploads->end(*screen->dbChatObj, {id});
            screen->endReuploadsOf({id});
        });
    });
    return true;
}

bool ChatViewController::resendUploadedFileMessage(const std::string& tempChatIdOfRow,
                                                   const UploadNewFilesData& uploaded) {
    const auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfRow);
    if (!index) return false;
    const auto& row = conversationArrayList[*index];
    const auto conversation =
        row.conversationUid && !row.conversationUid->empty() ? *row.conversationUid : conversationUuID;
    // The same provisional id: the server takes the message once.
    const auto record = withUploadedFile(
        makeNewChatMessage("file", "", tempChatIdOfRow, conversation, channelId, true), uploaded);
    unansweredFlushes_.erase(tempChatIdOfRow);
    auto unfailed = row;
    unfailed.isFailed = false;
    const bool kept = dbChatObj->runInTransaction([&] {
        if (dbChatObj->chechIfMessageExistWithTempId(tempChatIdOfRow))
            dbChatObj->updateFailedStatus(tempChatIdOfRow, false);
        else
            dbChatObj->saveChatIntoData(false, pageNumber, unfailed);
        dbChatObj->SaveNewChatTemprory(pageNumber, record);
        dbChatObj->saveUploadedFile(uploaded);
    });
    // Still no room: the customer's session holds it on its way, with its uploaded file.
    if (kept) dbChatObj->forgetUnkeptSend(tempChatIdOfRow);
    else holdUnkept({{.row = std::move(unfailed), .message = record, .uploaded = uploaded}});
    // Its acknowledgement's follow-up names the file.
    if (std::none_of(uploadFilesData.begin(), uploadFilesData.end(),
                     [&](const UploadNewFilesData& file) { return file.tempChatId == tempChatIdOfRow; }))
        uploadFilesData.push_back(uploaded);
    conversationArrayList.modify(*index, [](ConversationsByUUID& shown) { shown.isFailed = false; });
    reloadRow(*index);
    sendQueuedNow(record);
    // Nothing to wait for: the row is on its way.
    endReuploadsOf({tempChatIdOfRow});
    return true;
}

} // namespace zorvane
