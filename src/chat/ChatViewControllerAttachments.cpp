// Sending picked attachments: provisional rows at the preview's Send, one upload per send, and the
// upload's answer, which settles exactly the files that upload carried.
#include "chat/ChatViewController.h"

#include "cells/MessageCellTexts.h"
#include "chat/OutgoingMessageRow.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/TextView.h"
#include "store/DatabaseChat.h"

#include <algorithm>
#include <utility>

namespace zorvane {

void ChatViewController::addPendingAttachment(PendingAttachment attachment) {
    filesNames.push_back(std::move(attachment.entry));
    fileUploadArrayList.push_back(std::move(attachment.item));
}

NewChatMessage ChatViewController::makeFileMessage(const FileDataClass& file) const {
    NewChatMessage message;
    message.tempChatId = file.tempChatId.value_or("");
    message.agentId = agentId;
    message.conversationUId = conversationUuID;
    message.connectionId = CustomUserDefaultChat::sheard().getsaveConnectionId();
    message.customerId = cusId;
    message.contactNo = customerMobileNumber;
    message.name = customerName;
    message.cnic = customerCNIC;
    message.emailaddress = customerEmail;
    message.message = file.fileName.value_or("");
    message.documentOrignalname = message.message;
    message.documentName = message.message;
    message.documentType = file.mimeType;
    message.fileUri = file.url.value_or("");
    message.source = "Mobile_IOS";
    message.isFromWidget = true;
    message.type = "file";
    message.channelid = channelId;
    message.notifyMessage = "";
    message.mobileToken = fcmtoken;
    message.caption = file.message.value_or("");
    message.callerAppType = UtilsClassChat::sheard().callerAppType();
    return message;
}

void ChatViewController::setUpdatedSelectedFiles(const std::vector<FileDataClass>& editedFilesNames) {
    applyPreviewCaptions(filesNames, editedFilesNames);
}

void ChatViewController::handleSelectedPreviewEvent(const Notification&) {
    if (closed_ || fileUploadArrayList.empty()) return;
    // This send owns the files picked so far; a pick made while it uploads starts a list of its own.
    auto files = std::exchange(filesNames, {});
    auto items = std::exchange(fileUploadArrayList, {});
    // The caption belongs to these files only; later texts must not carry it.
    UserDefaults::standard().removeObject("messageStr");
    struct Outgoing {
        NewChatMessage message;
        // An image's `url` is its content: the row's own text copy of it is made on the worker.
        std::optional<SharedText> url;
        SharedText content;
        UploadFilesDataModel item;
    };
    std::vector<Outgoing> outgoing;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto& file = files[i];
        auto item = std::find_if(items.begin(), items.end(), [&](const UploadFilesDataModel& candidate) {
            return candidate.tempChatID && candidate.tempChatID == file.tempChatId;
        });
        if (item == items.end()) continue; // an entry without its upload item cannot be sent
        indexCurrent = static_cast<std::int64_t>(i);
        item->caption = file.message;
        auto url = std::exchange(file.url, std::nullopt);
        auto message = makeFileMessage(file);
        outgoing.push_back({std::move(message), std::move(url), std::move(file.fileLocalUri).value_or(""),
                            std::move(*item)});
    }
    if (outgoing.empty()) return;
    // A row shares its file's content, but the store writes it whole: the rows are built and stored on a
    // worker and shown when that is done, so that the loop never waits for the store. One queue keeps the
    // sends in order.
    static const auto rowsQueue = DispatchQueue::makeSerial("attachment rows");
    rowsQueue->async([weak = weakSelf(), store = dbChatObj, page = pageNumber, now = services_.mainLoop().clock().now(),
                      outgoing = std::move(outgoing)]() mutable {
        std::vector<ConversationsByUUID> rows;
        std::vector<UploadFilesDataModel> upload;
        for (auto& file : outgoing) {
            file.message.fileUri = file.url.value_or("");
            rows.push_back(addSendMessageTemp(file.message, now, std::exchange(file.content, {})));
            if (store) store->saveChatIntoData(false, page, rows.back());
            upload.push_back(std::move(file.item));
        }
        DispatchQueue::main().async([weak, rows = std::move(rows), upload = std::move(upload)]() mutable {
            auto screen = weak.lock();
            if (screen && !screen->closed_) screen->showAndUploadAttachmentRows(std::move(rows), std::move(upload));
        });
    });
}

void ChatViewController::showAndUploadAttachmentRows(std::vector<ConversationsByUUID> rows,
                                                     std::vector<UploadFilesDataModel> upload) {
    for (auto& row : rows) appendNewChatMessage(std::move(row), false);
    if (!services_.isConnectedToNetwork()) {
        std::vector<std::string> ids;
        for (const auto& item : upload) ids.push_back(item.tempChatID.value_or(""));
        return markAttachmentRowsFailed(ids);
    }
    const auto firstId = upload.front().tempChatID.value_or("");
    uploadFilesToServer(conversationUuID, std::move(upload), firstId);
}

void ChatViewController::handleUnSelectedPreviewEvent(const Notification&) {
    fileUploadArrayList.clear();
    filesNames.clear();
}

void ChatViewController::uploadFilesToServer(const std::string&, std::vector<UploadFilesDataModel> multipartList,
                                             const std::string& tempChatIdStr) {
    std::vector<std::string> uploadedIds;
    for (const auto& item : multipartList) uploadedIds.push_back(item.tempChatID.value_or(""));
    services_.apiClient().uploadFilesNew(
        std::move(multipartList),
        [weak = weakSelf(), uploadedIds, tempChatIdStr](const MultiFilesResponseModel& reply) {
            auto screen = weak.lock();
            if (!screen || screen->closed_) return;
            screen->handleUploadReply(reply, uploadedIds, tempChatIdStr);
            screen->endReuploadsOf(uploadedIds);
        },
        [weak = weakSelf(), uploadedIds](std::optional<std::string>) {
            auto screen = weak.lock();
            if (!screen || screen->closed_) return;
            screen->markAttachmentRowsFailed(uploadedIds);
            screen->endReuploadsOf(uploadedIds);
        });
}

void ChatViewController::endReuploadsOf(const std::vector<std::string>& tempChatIds) {
    for (const auto& id : tempChatIds)
        if (const auto index = conversationArrayList.indexOfTempChatId(id))
            endReupload(messageKey(conversationArrayList[*index]));
}

void ChatViewController::handleUploadReply(const MultiFilesResponseModel& reply,
                                           const std::vector<std::string>& uploadedIds,
                                           const std::string& tempChatIdStr) {
    if (reply.isSuccess != true) return markAttachmentRowsFailed(uploadedIds);
    // Only entries naming a file of this upload are sent, each once; a file the reply leaves out failed.
    std::vector<UploadNewFilesData> confirmed;
    std::vector<std::string> unconfirmed;
    for (const auto& id : uploadedIds) {
        const auto& result = reply.result ? *reply.result : std::vector<UploadNewFilesData>{};
        auto named = std::find_if(result.begin(), result.end(),
                                  [&](const UploadNewFilesData& stored) { return stored.tempChatId == id; });
        if (named == result.end()) unconfirmed.push_back(id);
        else confirmed.push_back(*named);
    }
    markAttachmentRowsFailed(unconfirmed);
    if (confirmed.empty()) return;
    uploadFilesData.insert(uploadFilesData.end(), confirmed.begin(), confirmed.end());
    auto input = msgTextField.lock();
    sendNewChat("file", input ? input->text() : std::string(), confirmed, tempChatIdStr, conversationUuID, channelId,
                fcmtoken, true);
}

void ChatViewController::markAttachmentRowsFailed(const std::vector<std::string>& tempChatIds) {
    for (const auto& id : tempChatIds) {
        dbChatObj->updateFailedStatus(id, true);
        const auto index = conversationArrayList.indexOfTempChatId(id);
        if (!index) continue;
        const auto at = conversationArrayList.modify(*index, [](ConversationsByUUID& row) {
            row.isReceived = false;
            row.isFailed = true;
            row.isShowLocalFiles = true;
        });
        dbChatObj->saveChatIntoData(false, pageNumber, conversationArrayList[at]);
        reloadRow(at);
    }
}

} // namespace zorvane
