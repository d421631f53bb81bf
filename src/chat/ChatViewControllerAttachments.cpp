// Sending picked attachments: provisional rows at the preview's Send, one upload per send, and the
// upload's answer, which settles exactly the files that upload carried.
#include "chat/ChatViewController.h"

#include "cells/MessageCellTexts.h"
#include "chat/ConversationMerge.h"
#include "chat/OutgoingMessageRow.h"
#include "chat/UploadsInFlight.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/RecordCoder.h"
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
    // Before Send returns, the sends are kept: a process that dies from here on leaves rows that the next opening
    // shows failed, each with its resend. Documents kept beside their copies are stored by the worker, which may
    // wait for the store's other writers (another row's content) and for the disk; the loop waits for neither.
    // Any other send's rows and their uploads' records are stored here, in one commit.
    const bool recorded = recordSendsBesideCopies(atSend);
    if (recorded) {
        uploads_->claim(ids);
    } else {
        const bool stored = dbChatObj->runInTransaction([&] {
            uploads_->begin(*dbChatObj, ids, conversationUuID);
            for (const auto& row : atSend) dbChatObj->saveChatIntoData(false, pageNumber, row);
        });
        // Rows the store could not keep (its disk full, or the store withheld while a change of owner waits) the
        // customer's session holds, failed until their uploads settle them, and so kept beside the owner's
        // files: a process that ends before then leaves them to be sent again, as stored rows would be.
        if (!stored) {
            std::vector<DatabaseChat::UnkeptSend> held;
            for (const auto& row : atSend) held.push_back({.row = row, .failed = true});
            holdUnkept(std::move(held));
        }
    }
    // Shown at once, in the order of the sends. A row shares its file's content, but the store writes it whole:
    // the content is stored on a worker, and the rows upload once that is done, so that the loop never waits
    // for the store.
    for (auto& row : atSend) appendNewChatMessage(std::move(row), false);
    DispatchQueue::global().async([write = attachmentRowsWriter(recorded), outgoing = std::move(outgoing)]() mutable {
        write(std::move(outgoing));
    });
}

bool ChatViewController::recordSendsBesideCopies(const std::vector<ConversationsByUUID>& rows) {
    // Only a document has a copy of the widget's to keep the record beside, and to be sent again from.
    std::vector<std::string> recorded;
    for (const auto& row : rows) {
        const auto id = row.tempChatId.value_or("");
        const auto text = json::encode(row);
        const auto copy = row.files && !row.files->empty() ? URL::make(row.files->front().url.value_or(""))
                                                           : std::nullopt;
        const bool kept = copy && widgetOutgoingCopy(*copy) && text && keepOutgoingSend(id, *text);
        if (!kept) {
            for (const auto& done : recorded) removeOutgoingSend(done);
            return false;
        }
        recorded.push_back(id);
    }
    return true;
}

std::vector<ConversationsByUUID> ChatViewController::storeRecordedSends(DatabaseChat& store, UploadsInFlight& uploads,
                                                                     const std::string& conversationUid,
                                                                     std::int64_t page) {
    std::vector<ConversationsByUUID> storing;
    std::vector<ConversationsByUUID> left;
    for (const auto& [id, text] : outgoingSends()) {
        auto row = json::decode<ConversationsByUUID>(text);
        if (!row || row->tempChatId != id || !belongsToConversation(row->conversationUid, conversationUid)) continue;
        // One this process still stores is its worker's to store: shown meanwhile, on its way. One its session
        // holds is the session's.
        if (uploads.isRunning(id)) storing.push_back(std::move(*row));
        else if (!store.unkeptSend(id)) left.push_back(std::move(*row));
    }
    if (left.empty()) return storing;
    const bool committed = store.runInTransaction([&] {
        for (auto& row : left) {
            if (store.chechIfMessageExistWithTempId(row.tempChatId.value_or(""))) continue;
            row.isFailed = true;
            row.isReceived = false;
            store.saveChatIntoData(false, page, row);
        }
    });
    if (committed)
        for (const auto& row : left) removeOutgoingSend(row.tempChatId.value_or(""));
    return storing;
}

ChatViewController::AttachmentRowsWriter ChatViewController::attachmentRowsWriter(bool storeRowsFirst) {
    return [weak = weakSelf(), store = dbChatObj, uploads = uploads_, page = pageNumber, storeRowsFirst,
            conversation = conversationUuID,
            now = services_.mainLoop().clock().now()](std::vector<OutgoingAttachment> outgoing) {
        // The rows as the Send showed them, before their content.
        std::vector<ConversationsByUUID> atSend;
        if (storeRowsFirst)
            for (const auto& file : outgoing) atSend.push_back(addSendMessageTemp(file.message, now));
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
            // The rows the Send kept beside their copies, with their uploads' records, in one commit; then the
            // records beside the copies go, and the copies stay until the rows hold their content.
            if (store && !atSend.empty() && store->runInTransaction([&] {
                    store->saveUploadsInFlight(ids, conversation);
                    for (const auto& row : atSend) store->saveChatIntoData(false, page, row);
                }))
                for (const auto& id : ids) removeOutgoingSend(id);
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
    // Failed in one commit with the end of their uploads' records; nothing is stored once the customer has
    // logged out. A commit that fails leaves the records, and the next opening fails the rows.
    if (uploads.hasEnded()) return;
    store.runInTransaction([&] {
        for (const auto& id : tempChatIds) store.updateFailedStatus(id, true);
        store.deleteUploadsInFlight(tempChatIds);
    });
    announceSettled(uploads, tempChatIds, tempChatIds, {}, std::move(contents));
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
        showAttachmentRowsFailed(ids);
        return storeAttachmentRowsFailed(std::move(ids));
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
    // The rows and their file messages as this screen has them now, for a reply that comes after it has gone.
    UploadOutcome prepared;
    for (const auto& item : multipartList) {
        const auto id = item.tempChatID.value_or("");
        prepared.uploadedIds.push_back(id);
        prepared.outgoing.push_back(makeNewChatMessage("file", "", id, conversationUuID, channelId, true));
        if (const auto index = conversationArrayList.indexOfTempChatId(id)) prepared.rows.push_back(conversationArrayList[*index]);
    }
    const auto uploadedIds = prepared.uploadedIds;
    // The outcome is kept whether or not the screen is still there, and the same way: a customer who has logged
    // out meanwhile is gone, and nothing of theirs is stored or sent.
    auto settle = [weak = weakSelf(), store = dbChatObj, uploads = uploads_, page = pageNumber,
                   prepared = std::move(prepared)](const MultiFilesResponseModel* reply) {
        if (uploads->hasEnded() || !store) return;
        auto outcome = prepared;
        auto verdict = reply ? confirmedUploads(*reply, outcome.uploadedIds) : UploadVerdict{.unconfirmed = outcome.uploadedIds};
        outcome.unconfirmed = std::move(verdict.unconfirmed);
        auto screen = weak.lock();
        const bool shown = screen && !screen->closed_;
        std::vector<NewChatMessage> outgoing;
        for (const auto& file : verdict.confirmed) {
            const auto id = file.tempChatId.value_or("");
            // The screen's own rows and messages while it is there; a closed one's as they were at the upload.
            if (shown) {
                outgoing.push_back(screen->fileMessages({file}, screen->conversationUuID, screen->channelId, true).front());
                if (const auto index = screen->conversationArrayList.indexOfTempChatId(id)) {
                    std::erase_if(outcome.rows, [&](const ConversationsByUUID& row) { return row.tempChatId == id; });
                    outcome.rows.push_back(screen->conversationArrayList[*index]);
                }
            } else if (auto message = std::ranges::find_if(
                           prepared.outgoing, [&](const NewChatMessage& m) { return m.tempChatId == id; });
                       message != prepared.outgoing.end()) {
                outgoing.push_back(withUploadedFile(*message, file));
            } else {
                outcome.unconfirmed.push_back(id);
                continue;
            }
            outcome.confirmed.push_back(file);
        }
        outcome.outgoing = std::move(outgoing);
        keepUploadOutcome(weak, store, uploads, page, std::move(outcome));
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

void ChatViewController::keepUploadOutcome(std::weak_ptr<ChatViewController> weak, std::shared_ptr<DatabaseChat> store,
                                           std::shared_ptr<UploadsInFlight> uploads, std::int64_t page,
                                           UploadOutcome outcome) {
    // Uploaded: the rows are on their way again (sent, or queued while the hub is down), no longer failed. The
    // server's record of each file is kept: a file message that fails later goes again without its file. Every
    // row's outcome, its queued file message and the end of the uploads' records are one commit, made before
    // anything goes out: a kill leaves no row both queued and under an upload's record, nor one under neither.
    // The rows hold their files' content, which the store writes again whole with any change of them: the
    // commit is made on a worker, so that the loop never waits for it. What it could not keep of the confirmed
    // files (the disk full) the customer's session holds instead, their rows, file messages and the server's
    // records of the files, until the store takes it: they go out as queued ones do, from this screen or the
    // next one opened, and the files are not uploaded again. The uploads stay under way until then, so that a
    // resend tapped meanwhile uploads nothing. After a log-out nothing of it is written, shown or sent.
    attachmentRowWrites().async([weak = std::move(weak), store = std::move(store), uploads = std::move(uploads), page,
                                 outcome = std::move(outcome)]() mutable {
        const auto rowOf = [&](const std::string& id) {
            return std::ranges::find_if(outcome.rows, [&](const ConversationsByUUID& row) { return row.tempChatId == id; });
        };
        const bool current = uploads->whileCurrent([&] {
            const bool kept = store->runInTransaction([&] {
                for (const auto& id : outcome.unconfirmed) store->updateFailedStatus(id, true);
                for (const auto& file : outcome.confirmed) {
                    const auto id = file.tempChatId.value_or("");
                    // A row the store could not keep at its Send is written now, on its way.
                    if (const auto row = rowOf(id); row != outcome.rows.end() && !store->chechIfMessageExistWithTempId(id)) {
                        auto unfailed = *row;
                        unfailed.isFailed = false;
                        store->saveChatIntoData(false, page, unfailed);
                    }
                    store->saveUploadedFile(file);
                    store->updateFailedStatus(id, false);
                }
                for (const auto& record : outcome.outgoing) store->SaveNewChatTemprory(page, record);
                store->deleteUploadsInFlight(outcome.uploadedIds);
            });
            for (std::size_t i = 0; i < outcome.confirmed.size() && i < outcome.outgoing.size(); ++i) {
                const auto id = outcome.confirmed[i].tempChatId.value_or("");
                if (kept) {
                    store->forgetUnkeptSend(id);
                    continue;
                }
                const auto row = rowOf(id);
                if (row == outcome.rows.end()) continue;
                auto unfailed = *row;
                unfailed.isFailed = false;
                store->holdUnkeptSend({.row = std::move(unfailed), .message = outcome.outgoing[i], .uploaded = outcome.confirmed[i]});
            }
        });
        if (!current) return;
        DispatchQueue::main().async([weak, uploads, outcome = std::move(outcome)]() mutable {
            if (uploads->hasEnded()) return;
            auto screen = weak.lock();
            if (!screen || screen->closed_) {
                // Kept or held, the confirmed rows are on their way: the next opening sends what is still to go.
                std::vector<std::string> onTheirWay;
                for (const auto& file : outcome.confirmed) onTheirWay.push_back(file.tempChatId.value_or(""));
                return announceSettled(*uploads, outcome.uploadedIds, std::move(outcome.unconfirmed), std::move(onTheirWay));
            }
            // No longer under way before the rows are drawn with their outcome.
            uploads->release(outcome.uploadedIds);
            screen->showUploadOutcome(outcome.unconfirmed, outcome.confirmed, std::move(outcome.outgoing));
            screen->endReuploadsOf(outcome.uploadedIds);
        });
    });
}

void ChatViewController::showUploadOutcome(const std::vector<std::string>& unconfirmed,
                                           const std::vector<UploadNewFilesData>& confirmed,
                                           std::vector<NewChatMessage> outgoing) {
    showAttachmentRowsFailed(unconfirmed);
    if (confirmed.empty()) return;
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

void ChatViewController::storeAttachmentRowsFailed(std::vector<std::string> tempChatIds) {
    // The rows hold their content, which the store writes again whole with any change of their state: they fail
    // in the store on the worker that wrote them, with the end of their uploads' records, so that the loop never
    // waits for it. A row whose resend has begun meanwhile is its resend's: its new upload's record stays, and the
    // resend's outcome, written after this on the same worker, settles the row. A commit that fails leaves the
    // records, and the next opening fails the rows. Nothing is written after a log-out.
    uploads_->release(tempChatIds);
    endReuploadsOf(tempChatIds);
    attachmentRowWrites().async([store = dbChatObj, uploads = uploads_, ids = std::move(tempChatIds)]() mutable {
        (void)uploads->whileCurrent([&] {
            store->runInTransaction([&] {
                // Looked at inside the transaction: a resend's record is written after it, never deleted by it.
                std::erase_if(ids, [&](const std::string& id) { return uploads->isRunning(id); });
                for (const auto& id : ids) store->updateFailedStatus(id, true);
                if (!ids.empty()) store->deleteUploadsInFlight(ids);
            });
        });
    });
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
