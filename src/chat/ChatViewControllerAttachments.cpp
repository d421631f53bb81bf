// Sending picked attachments: provisional rows at the preview's Send, one upload per send, and the
// upload's answer, which settles exactly the files that upload carried.
#include "chat/ChatViewController.h"

#include "cells/MessageCellTexts.h"
#include "chat/OutgoingMessageRow.h"
#include "chat/UploadsInFlight.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/TextView.h"
#include "store/DatabaseChat.h"

#include <algorithm>
#include <map>
#include <utility>

namespace zorvane {
namespace {

constexpr std::string_view uploadSettledInStore = "attachmentUploadSettledInStore";

// The rows an upload settled in the store without its screen: failed ones, and ones on their way again; and the
// content stored for rows that another screen may show without it.
struct SettledUpload {
    std::vector<std::string> failed;
    std::vector<std::string> onTheirWay;
    std::map<std::string, SharedText> contents;
};

struct UploadVerdict {
    std::vector<UploadNewFilesData> confirmed;
    std::vector<std::string> unconfirmed;
};

// Only a reply that says it succeeded confirms anything, and then only the files it names, each once; a file
// it leaves out failed.
UploadVerdict confirmedUploads(const MultiFilesResponseModel& reply, const std::vector<std::string>& uploadedIds) {
    UploadVerdict verdict;
    if (reply.isSuccess != true) {
        verdict.unconfirmed = uploadedIds;
        return verdict;
    }
    const auto& result = reply.result ? *reply.result : std::vector<UploadNewFilesData>{};
    for (const auto& id : uploadedIds) {
        auto named = std::find_if(result.begin(), result.end(),
                                  [&](const UploadNewFilesData& stored) { return stored.tempChatId == id; });
        if (named == result.end()) verdict.unconfirmed.push_back(id);
        else verdict.confirmed.push_back(*named);
    }
    return verdict;
}

// An upload's outcome, stored without a screen to show it: no longer under way before any screen shows it, so
// that it draws the rows settled, then shown by every screen open.
void announceSettled(UploadsInFlight& uploads, const std::vector<std::string>& uploadedIds,
                     std::vector<std::string> failed, std::vector<std::string> onTheirWay,
                     std::map<std::string, SharedText> contents = {}) {
    uploads.release(uploadedIds);
    auto settled = std::make_shared<const SettledUpload>(
        SettledUpload{.failed = std::move(failed), .onTheirWay = std::move(onTheirWay), .contents = std::move(contents)});
    NotificationCenter::defaultCenter().post(std::string(uploadSettledInStore), settled);
}

// The outcome of an upload whose screen has gone, or of rows no upload was started for (no reply), stored in one
// commit with the end of their uploads' records: the file messages of confirmed files are queued, to go out
// once when the chat next opens; every other row is failed. Nothing is stored once the customer has logged out.
// The reply is null when there is none (g++ 12 warns of an empty optional reply as maybe uninitialised).
void recordUploadOutcome(DatabaseChat& store, UploadsInFlight& uploads, const MultiFilesResponseModel* reply,
                         const std::vector<std::string>& uploadedIds, const std::vector<NewChatMessage>& prepared,
                         std::map<std::string, SharedText> contents = {}) {
    if (uploads.hasEnded()) return;
    auto verdict = reply ? confirmedUploads(*reply, uploadedIds) : UploadVerdict{.unconfirmed = uploadedIds};
    std::vector<std::string> onTheirWay;
    store.runInTransaction([&] {
        for (const auto& file : verdict.confirmed) {
            auto message = std::find_if(prepared.begin(), prepared.end(),
                                        [&](const NewChatMessage& m) { return m.tempChatId == file.tempChatId; });
            if (message == prepared.end()) {
                verdict.unconfirmed.push_back(file.tempChatId.value_or(""));
                continue;
            }
            store.SaveNewChatTemprory(0, withUploadedFile(*message, file));
            store.saveUploadedFile(file);
            store.updateFailedStatus(file.tempChatId.value_or(""), false);
            onTheirWay.push_back(file.tempChatId.value_or(""));
        }
        for (const auto& id : verdict.unconfirmed) store.updateFailedStatus(id, true);
        store.deleteUploadsInFlight(uploadedIds);
    });
    announceSettled(uploads, uploadedIds, std::move(verdict.unconfirmed), std::move(onTheirWay), std::move(contents));
}

} // namespace

std::vector<std::string> ChatViewController::storeRowsWithContent(DatabaseChat& store, std::int64_t page,
                                                                  const std::vector<const ConversationsByUUID*>& rows) {
    std::vector<std::string> held;
    const bool committed = store.runInTransaction([&] {
        for (const auto* row : rows)
            if (store.trySaveChatIntoData(false, page, *row)) held.push_back(row->tempChatId.value_or(""));
    });
    if (!committed) held.clear();
    return held;
}

void ChatViewController::observeSettledUploads() {
    NotificationCenter::defaultCenter().addObserver(
        std::weak_ptr<const void>(self()), std::string(uploadSettledInStore), nullptr,
        [weak = weakSelf()](const Notification& notification) {
            auto screen = weak.lock();
            const auto* settled = notification.object.as<std::shared_ptr<const SettledUpload>>();
            if (!screen || screen->closed_ || !settled || !*settled) return;
            const auto show = [&](const std::vector<std::string>& ids, bool failed) {
                for (const auto& id : ids) {
                    const auto index = screen->conversationArrayList.indexOfTempChatId(id);
                    if (!index) continue;
                    // A row read before its content was stored takes it: its resend sends it from there, the
                    // copy it was read from having gone.
                    const auto content = (*settled)->contents.find(id);
                    screen->conversationArrayList.modify(*index, [&](ConversationsByUUID& row) {
                        row.isFailed = failed;
                        if (content != (*settled)->contents.end() && row.fileLocalUri.value_or(SharedText()).empty())
                            withRecordedContent(row, content->second);
                    });
                    screen->reloadRow(*index);
                }
            };
            show((*settled)->failed, true);
            show((*settled)->onTheirWay, false);
            // A resend tapped here while another screen's upload of the row ran ends with that upload.
            screen->endReuploadsOf((*settled)->failed);
            screen->endReuploadsOf((*settled)->onTheirWay);
        });
}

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
    if (closed_ || fileUploadArrayList.empty() || uploads_->hasEnded()) return;
    // This send owns the files picked so far; a pick made while it uploads starts a list of its own.
    auto files = std::exchange(filesNames, {});
    auto items = std::exchange(fileUploadArrayList, {});
    // The caption belongs to these files only; later texts must not carry it.
    UserDefaults::standard().removeObject(CustomUserDefaultChat::pendingCaptionKey);
    const auto now = services_.mainLoop().clock().now();
    std::vector<OutgoingAttachment> outgoing;
    std::vector<ConversationsByUUID> atSend;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto& file = files[i];
        auto item = std::find_if(items.begin(), items.end(), [&](const UploadFilesDataModel& candidate) {
            return candidate.tempChatID && candidate.tempChatID == file.tempChatId;
        });
        if (item == items.end()) continue; // an entry without its upload item cannot be sent
        indexCurrent = static_cast<std::int64_t>(i);
        item->caption = file.message;
        // A document's entry names its file; an image's holds its content, which is all there is of it.
        const bool named = !file.mimeType.value_or("").starts_with("image/");
        auto url = std::exchange(file.url, std::nullopt);
        auto content = std::move(file.fileLocalUri).value_or("");
        auto message = makeFileMessage(file);
        message.fileUri = url.value_or("");
        // Stored at this Send: a document's row names the file it is read from again, and its content follows
        // from a worker; a photo, small and with no file of its own, is stored whole.
        atSend.push_back(addSendMessageTemp(message, now, named ? std::nullopt : std::optional(content)));
        ids.push_back(item->tempChatID.value_or(""));
        outgoing.push_back({std::move(message), std::move(url), std::move(content), std::move(*item)});
    }
    if (outgoing.empty()) return;
    // The rows and their uploads' records in one commit before Send returns: a process that dies from here on
    // leaves rows that the next opening shows failed, each with its resend.
    dbChatObj->runInTransaction([&] {
        uploads_->begin(*dbChatObj, ids, conversationUuID);
        for (const auto& row : atSend) dbChatObj->saveChatIntoData(false, pageNumber, row);
    });
    // Shown at once, in the order of the sends. A row shares its file's content, but the store writes it whole:
    // the content is stored on a worker, and the rows upload once that is done, so that the loop never waits
    // for the store.
    for (auto& row : atSend) appendNewChatMessage(std::move(row), false);
    DispatchQueue::global().async([write = attachmentRowsWriter(), outgoing = std::move(outgoing)]() mutable {
        write(std::move(outgoing));
    });
}

ChatViewController::AttachmentRowsWriter ChatViewController::attachmentRowsWriter() {
    return [weak = weakSelf(), store = dbChatObj, uploads = uploads_, page = pageNumber,
            now = services_.mainLoop().clock().now()](std::vector<OutgoingAttachment> outgoing) {
        std::vector<ConversationsByUUID> rows;
        std::vector<UploadFilesDataModel> upload;
        std::vector<std::string> ids;
        for (auto& file : outgoing) {
            ids.push_back(file.item.tempChatID.value_or(""));
            rows.push_back(addSendMessageTemp(file.message, now, std::exchange(file.content, {})));
            // A voice message's row keeps its duration: the cell shows it, a re-upload's message carries it.
            if (!file.message.voiceDuration.empty()) rows.back().voiceDuration = file.message.voiceDuration;
            upload.push_back(std::move(file.item));
        }
        // After a log-out the rows are no longer this customer's to write.
        std::vector<std::string> held;
        const bool stored = uploads->whileCurrent([&] {
            std::vector<const ConversationsByUUID*> written;
            for (const auto& row : rows) written.push_back(&row);
            if (store) held = storeRowsWithContent(*store, page, written);
        });
        // The rows that hold their content now no longer need the copies kept to read it again; a row the store
        // failed to write is read again from its copy by its resend.
        for (const auto& id : stored ? held : ids) removeOutgoingCopy(id);
        if (!stored) return;
        DispatchQueue::main().async([weak, store, uploads, ids, rows = std::move(rows), upload = std::move(upload)]() mutable {
            if (uploads->hasEnded()) return;
            auto screen = weak.lock();
            if (screen && !screen->closed_) return screen->showAndUploadAttachmentRows(std::move(rows), std::move(upload));
            // The screen went while the rows were made: nothing uploads them.
            std::map<std::string, SharedText> contents;
            for (const auto& row : rows)
                contents.emplace(row.tempChatId.value_or(""), row.fileLocalUri.value_or(SharedText()));
            if (store) failUnstartedUploads(*store, *uploads, ids, std::move(contents));
        });
    };
}

void ChatViewController::failUnstartedUploads(DatabaseChat& store, UploadsInFlight& uploads,
                                              const std::vector<std::string>& tempChatIds,
                                              std::map<std::string, SharedText> contents) {
    recordUploadOutcome(store, uploads, nullptr, tempChatIds, {}, std::move(contents));
}

void ChatViewController::showAndUploadAttachmentRows(std::vector<ConversationsByUUID> rows,
                                                     std::vector<UploadFilesDataModel> upload) {
    for (auto& row : rows) {
        // A row shown already (stored at Send and shown by an opening meanwhile) takes its content.
        if (const auto index = conversationArrayList.indexOfTempChatId(row.tempChatId.value_or(""))) {
            conversationArrayList.modify(*index, [&](ConversationsByUUID& shown) {
                withRecordedContent(shown, row.fileLocalUri.value_or(SharedText()));
            });
            reloadRow(*index);
            continue;
        }
        appendNewChatMessage(std::move(row), false);
    }
    uploadShownAttachmentRows(std::move(upload));
}

void ChatViewController::uploadShownAttachmentRows(std::vector<UploadFilesDataModel> upload) {
    if (!services_.isConnectedToNetwork()) {
        std::vector<std::string> ids;
        for (const auto& item : upload) ids.push_back(item.tempChatID.value_or(""));
        uploads_->release(ids);
        dbChatObj->runInTransaction([&] {
            markAttachmentRowsFailed(ids);
            dbChatObj->deleteUploadsInFlight(ids);
        });
        return endReuploadsOf(ids);
    }
    const auto firstId = upload.front().tempChatID.value_or("");
    uploadFilesToServer(conversationUuID, std::move(upload), firstId);
}

void ChatViewController::handleUnSelectedPreviewEvent(const Notification&) { dropPendingPicks(); }

void ChatViewController::dropPendingPicks() {
    for (const auto& file : filesNames) removeOutgoingCopy(file.tempChatId.value_or(""));
    fileUploadArrayList.clear();
    filesNames.clear();
}

void ChatViewController::uploadFilesToServer(const std::string&, std::vector<UploadFilesDataModel> multipartList,
                                             const std::string&) {
    std::vector<std::string> uploadedIds;
    // The file messages as this screen would send them, for when the reply comes after it has gone.
    std::vector<NewChatMessage> prepared;
    for (const auto& item : multipartList) {
        uploadedIds.push_back(item.tempChatID.value_or(""));
        prepared.push_back(makeNewChatMessage("file", "", uploadedIds.back(), conversationUuID, channelId, true));
    }
    // The outcome is stored whether or not the screen is still there: a closed screen's rows are queued or
    // failed in the store, and the next opening shows them so. A customer who has logged out meanwhile is gone:
    // the outcome is dropped, and nothing of theirs is stored or sent.
    auto settle = [weak = weakSelf(), store = dbChatObj, uploads = uploads_, uploadedIds,
                   prepared = std::move(prepared)](const MultiFilesResponseModel* reply) {
        if (uploads->hasEnded() || !store) return;
        auto screen = weak.lock();
        if (!screen || screen->closed_) return recordUploadOutcome(*store, *uploads, reply, uploadedIds, prepared);
        screen->handleUploadReply(reply, uploadedIds);
    };
    services_.apiClient().uploadFilesNew(
        std::move(multipartList), [settle](const MultiFilesResponseModel& reply) { settle(&reply); },
        ApiClient::typedFailure([settle, uploads = uploads_, uploadedIds](const ApiError& error) {
            noteUploadRefusal(*uploads, uploadedIds, error);
            settle(nullptr);
        }));
}

void ChatViewController::noteUploadRefusal(UploadsInFlight& uploads, const std::vector<std::string>& tempChatIds,
                                           const ApiError& error) {
    // A reply that refused the files (a full quota, a file over the server's limit) fails the rows as any
    // failure does; what the server said of it goes to the console and stays beside the rows, since sending
    // them again as they are may not help. A request that got no answer has its own console line already;
    // that the server was away stays beside the rows too, since sending them again once it is back does help.
    if (error.kind == ApiError::Kind::transport) {
        uploads.noteFailure(tempChatIds, {.cause = "no answer from the server: " + error.line()});
        return;
    }
    if (error.kind != ApiError::Kind::status && error.kind != ApiError::Kind::refused) return;
    const std::string status = error.statusCode ? "status " + std::to_string(*error.statusCode) : error.text;
    Log::print("Upload refused: " + status + serverSays(error.serverMessage));
    const bool hopeless =
        error.kind == ApiError::Kind::status && (error.statusCode == 507 || error.statusCode == 413);
    uploads.noteFailure(tempChatIds,
                        {.cause = error.serverMessage ? status + ": " + *error.serverMessage : status,
                         .refused = true,
                         .sendingAgainCannotHelp = hopeless});
}

std::optional<std::string> ChatViewController::uploadRefusal(const std::string& tempChatId) const {
    const auto failure = uploads_->failure(tempChatId);
    if (!failure || !failure->refused) return std::nullopt;
    return failure->cause;
}

std::optional<UploadFailure> ChatViewController::uploadFailure(const std::string& tempChatId) const {
    return uploads_->failure(tempChatId);
}

void ChatViewController::endReuploadsOf(const std::vector<std::string>& tempChatIds) {
    for (const auto& id : tempChatIds)
        if (const auto index = conversationArrayList.indexOfTempChatId(id))
            endReupload(messageKey(conversationArrayList[*index]));
}

DispatchQueue& ChatViewController::attachmentRowWrites() {
    // One at a time: each holds a row's whole content, and they would only wait for each other's turn to write.
    static const auto queue = DispatchQueue::makeSerial("attachment row writes");
    return *queue;
}

void ChatViewController::handleUploadReply(const MultiFilesResponseModel* reply,
                                           const std::vector<std::string>& uploadedIds) {
    auto verdict = reply ? confirmedUploads(*reply, uploadedIds) : UploadVerdict{.unconfirmed = uploadedIds};
    // Uploaded: the rows are on their way again (sent, or queued while the hub is down), no longer failed. The
    // server's record of each file is kept: a file message that fails later goes again without its file. Every
    // row's outcome, its queued file message and the end of the uploads' records are one commit, made before
    // anything goes out: a kill leaves no row both queued and under an upload's record, nor one under neither.
    // The rows hold their files' content, which the store writes again whole with any change of them: the
    // commit is made on a worker, so that the loop never waits for it, and the outcome is shown and sent once
    // it is kept. The uploads stay under way until then, so that a resend tapped meanwhile uploads nothing.
    // After a log-out nothing of it is written, shown or sent.
    auto outgoing = fileMessages(verdict.confirmed, conversationUuID, channelId, true);
    attachmentRowWrites().async([weak = weakSelf(), store = dbChatObj, uploads = uploads_, page = pageNumber,
                                   verdict = std::move(verdict), outgoing = std::move(outgoing),
                                   uploadedIds]() mutable {
        bool kept = false;
        const bool current = uploads->whileCurrent([&] {
            kept = store->runInTransaction([&] {
                for (const auto& id : verdict.unconfirmed) store->updateFailedStatus(id, true);
                for (const auto& file : verdict.confirmed) {
                    store->saveUploadedFile(file);
                    store->updateFailedStatus(file.tempChatId.value_or(""), false);
                }
                for (const auto& record : outgoing) store->SaveNewChatTemprory(page, record);
                store->deleteUploadsInFlight(uploadedIds);
            });
        });
        if (!current) return;
        DispatchQueue::main().async([weak, uploads, kept, verdict = std::move(verdict), outgoing = std::move(outgoing),
                                     uploadedIds]() mutable {
            if (uploads->hasEnded()) return;
            auto screen = weak.lock();
            if (!screen || screen->closed_) {
                std::vector<std::string> onTheirWay;
                for (const auto& file : verdict.confirmed) onTheirWay.push_back(file.tempChatId.value_or(""));
                return kept ? announceSettled(*uploads, uploadedIds, std::move(verdict.unconfirmed), std::move(onTheirWay))
                            : announceSettled(*uploads, uploadedIds, uploadedIds, {});
            }
            // No longer under way before the rows are drawn with their outcome.
            uploads->release(uploadedIds);
            screen->showUploadOutcome(verdict.unconfirmed, verdict.confirmed, kept, std::move(outgoing));
            screen->endReuploadsOf(uploadedIds);
        });
    });
}

void ChatViewController::showUploadOutcome(const std::vector<std::string>& unconfirmed,
                                           const std::vector<UploadNewFilesData>& confirmed, bool kept,
                                           std::vector<NewChatMessage> outgoing) {
    showAttachmentRowsFailed(unconfirmed);
    if (confirmed.empty()) return;
    // The file messages, with the server's record of each file, held by the customer's session: they go out
    // as queued ones do, and the files are not uploaded again.
    if (!kept) holdUnkept(unkeptFileSends(outgoing, confirmed));
    for (const auto& file : confirmed) {
        if (const auto index = conversationArrayList.indexOfTempChatId(file.tempChatId.value_or(""))) {
            conversationArrayList.modify(*index, [](ConversationsByUUID& row) { row.isFailed = false; });
            reloadRow(*index);
        }
    }
    uploadFilesData.insert(uploadFilesData.end(), confirmed.begin(), confirmed.end());
    CustomUserDefaultChat::sheard().saveIsResolved(false);
    for (auto& record : outgoing) sendQueuedNow(std::move(record));
    if (auto input = msgTextField.lock()) input->resignFirstResponder();
}

void ChatViewController::markAttachmentRowsFailed(const std::vector<std::string>& tempChatIds) {
    // The row is in the store since its Send: only its state changes there, not its content.
    for (const auto& id : tempChatIds) dbChatObj->updateFailedStatus(id, true);
    showAttachmentRowsFailed(tempChatIds);
}

void ChatViewController::showAttachmentRowsFailed(const std::vector<std::string>& tempChatIds) {
    for (const auto& id : tempChatIds) {
        const auto index = conversationArrayList.indexOfTempChatId(id);
        if (!index) continue;
        const auto at = conversationArrayList.modify(*index, [](ConversationsByUUID& row) {
            row.isReceived = false;
            row.isFailed = true;
            row.isShowLocalFiles = true;
        });
        reloadRow(at);
    }
}

} // namespace zorvane
