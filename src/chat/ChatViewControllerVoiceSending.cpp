// Sending a recording as a voice message: the panel's Send ends the recording, the recording becomes a pending
// entry, and the pending recordings become provisional "file" rows uploaded through the attachment upload, with
// the clock text as the message's duration. The row is stored at Send, pointing at its recording; its content
// follows once read.
#include "chat/ChatViewController.h"

#include "chat/OutgoingMessageRow.h"
#include "chat/UploadsInFlight.h"
#include "composer/AttachmentContent.h"
#include "entry/UtilsClassChat.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioRecorder.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "store/DatabaseChat.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace zorvane {
namespace {

// The content type of a recording by its extension, compared exactly.
std::string voiceContentType(const std::string& extension) {
    if (extension == "jpg" || extension == "jpeg" || extension == "png") return "image/" + extension;
    if (extension == "m4a" || extension == "aac" || extension == "mp3" || extension == "mp4")
        return "application/mp4";
    return "application/" + extension;
}

} // namespace

void ChatViewController::actionSendAudio(UIObject&) {
    if (closed_) return;
    // A running recording and a stopped one are sent alike, once the recorder has finished the file; one whose
    // file could not be written whole is said, not sent.
    if (audioRecorder) stopRecording();
    const auto recording = std::exchange(stoppedRecording_, std::nullopt);
    closeRecordingPanel();
    if (recording) getAudioFile({URL::fileURL(recording->string())});
}

void ChatViewController::getAudioFile(const std::vector<URL>& urls) {
    if (closed_ || urls.empty()) return;
    if (urls.size() > maximumPickedDocuments) return showToast("Please send up to 5 voice messages at a time");
    // Each recording becomes a pending entry naming its file; its content is read once its row is stored.
    for (const auto& url : urls) {
        const auto type = voiceContentType(url.pathExtension());
        const auto id = generateUuID();
        const auto name = safeAttachmentName(url.lastPathComponent());
        addPendingAttachment({.entry = {.fileName = name,
                                        .fileSizes = UtilsClassChat::sheard().fileSize(url.path()).value_or(""),
                                        .mimeType = type,
                                        .url = SharedText(url.absoluteString()),
                                        .tempChatId = id},
                              .item = {.tempChatID = id,
                                       .fileName = name,
                                       .contentType = type,
                                       .conversationUId = conversationUuID,
                                       .caption = ""}});
        sendAudioMessage(voiceDuration);
    }
}

void ChatViewController::sendAudioMessage(const std::string& duration) {
    if (closed_ || fileUploadArrayList.empty() || uploads_->hasEnded()) return;
    // The pending recordings (entries whose content is still to be read) go; files picked for the preview stay
    // there for its own Send.
    std::vector<FileDataClass> recordings;
    std::vector<UploadFilesDataModel> items;
    for (std::size_t i = 0; i < filesNames.size();) {
        const auto& entry = filesNames[i];
        const auto item = std::find_if(fileUploadArrayList.begin(), fileUploadArrayList.end(),
                                       [&](const UploadFilesDataModel& candidate) {
                                           return candidate.tempChatID && candidate.tempChatID == entry.tempChatId;
                                       });
        if (entry.fileLocalUri || item == fileUploadArrayList.end()) {
            ++i;
            continue;
        }
        items.push_back(std::move(*item));
        fileUploadArrayList.erase(item);
        recordings.push_back(std::move(filesNames[i]));
        filesNames.erase(filesNames.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Each message is made at this Send, with the clock text it shows now; only the content is read later.
    if (recordings.empty()) return;
    const auto now = services_.mainLoop().clock().now();
    std::vector<RecordedRow> sent;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        indexCurrent = static_cast<std::int64_t>(i);
        const auto& entry = recordings[i];
        const auto recording = URL::make(entry.url.value_or(SharedText()).str());
        if (!recording) continue;
        auto message = makeFileMessage(entry);
        message.voiceDuration = duration;
        items[i].caption = entry.message.value_or("");
        auto row = addSendMessageTemp(message, now, std::nullopt);
        if (!duration.empty()) row.voiceDuration = duration;
        ids.push_back(entry.tempChatId.value_or(""));
        sent.push_back({.row = std::move(row), .recording = *recording, .item = std::move(items[i])});
    }
    if (sent.empty()) return;
    // The rows, pointing at their recordings, and their uploads' records are stored in one commit before
    // anything is read: a process that dies from here on leaves rows that the next opening shows failed, to
    // be sent again from their recordings.
    dbChatObj->runInTransaction([&] {
        uploads_->begin(*dbChatObj, ids, conversationUuID);
        for (const auto& recorded : sent) dbChatObj->saveChatIntoData(false, pageNumber, recorded.row);
    });
    uploadRecordedRows(std::move(sent));
}

void ChatViewController::uploadRecordedRows(std::vector<RecordedRow> rows) {
    // The content is read and encoded on a worker, which stores it in the rows whether or not the screen is
    // still there: a file sent is never lost to a screen closed meanwhile. After a log-out nothing is stored.
    DispatchQueue::global().async([weak = weakSelf(), store = dbChatObj, uploads = uploads_, page = pageNumber,
                                   rows = std::move(rows)]() mutable {
        std::vector<std::string> ids;
        std::vector<std::string> unreadable;
        std::vector<UploadFilesDataModel> upload;
        for (auto& recorded : rows) {
            const auto id = recorded.item.tempChatID.value_or("");
            ids.push_back(id);
            auto picked = readPickedDocuments({recorded.recording}, [&] { return id; },
                                              recorded.item.conversationUId.value_or(""));
            if (picked.attachments.empty()) {
                unreadable.push_back(id);
                continue;
            }
            auto read = std::move(picked.attachments.front().item);
            if (recorded.item.contentType) read.contentType = recorded.item.contentType;
            if (recorded.item.conversationUId) read.conversationUId = recorded.item.conversationUId;
            if (recorded.item.caption) read.caption = recorded.item.caption;
            withRecordedContent(recorded.row, read.file.value_or(SharedText()));
            upload.push_back(std::move(read));
        }
        std::vector<std::string> held;
        const bool stored = uploads->whileCurrent([&] {
            if (!store) return;
            std::vector<const ConversationsByUUID*> read;
            for (const auto& recorded : rows)
                if (!recorded.row.fileLocalUri.value_or(SharedText()).empty()) read.push_back(&recorded.row);
            held = storeRowsWithContent(*store, page, read);
        });
        // A document's row that holds its content now no longer needs the copy kept to read it again; one the
        // store failed to write keeps it for its resend.
        for (const auto& recorded : rows) {
            const auto id = recorded.item.tempChatID.value_or("");
            if (stored && std::find(held.begin(), held.end(), id) == held.end()) continue;
            if (!recorded.row.fileLocalUri.value_or(SharedText()).empty() && widgetOutgoingCopy(recorded.recording))
                removeOutgoingCopy(id);
        }
        if (!stored) return;
        DispatchQueue::main().async([weak, store, uploads, ids = std::move(ids), rows = std::move(rows),
                                     unreadable = std::move(unreadable), upload = std::move(upload)]() mutable {
            if (uploads->hasEnded()) return;
            const auto isUnreadable = [&](const std::string& id) {
                return std::find(unreadable.begin(), unreadable.end(), id) != unreadable.end();
            };
            for (const auto& recorded : rows)
                if (isUnreadable(recorded.item.tempChatID.value_or("")))
                    Log::print("Error reading file data: " + recorded.recording.path() + " cannot be read");
            auto screen = weak.lock();
            if (!screen || screen->closed_) {
                std::map<std::string, SharedText> contents;
                for (const auto& recorded : rows)
                    if (!isUnreadable(recorded.item.tempChatID.value_or("")))
                        contents.emplace(recorded.item.tempChatID.value_or(""),
                                         recorded.row.fileLocalUri.value_or(SharedText()));
                if (store) failUnstartedUploads(*store, *uploads, ids, std::move(contents));
                return;
            }
            // A row is shown once its file is read, as other attachments are once their content is; a row
            // shown already (sent again) takes its content.
            std::vector<std::string> shownUnreadable;
            for (auto& recorded : rows) {
                const auto id = recorded.item.tempChatID.value_or("");
                const bool unread = isUnreadable(id);
                const auto index = screen->conversationArrayList.indexOfTempChatId(id);
                if (unread && !index) {
                    // Nothing was recorded there: no message is made of it, only the line above.
                    screen->dbChatObj->runInTransaction([&] {
                        screen->dbChatObj->deleteConversationUsingTempId(id);
                        screen->dbChatObj->deleteUploadsInFlight({id});
                    });
                    uploads->release({id});
                    continue;
                }
                if (unread) shownUnreadable.push_back(id);
                if (!index) {
                    screen->appendNewChatMessage(std::move(recorded.row), false);
                    continue;
                }
                screen->conversationArrayList.modify(*index, [&](ConversationsByUUID& row) {
                    withRecordedContent(row, recorded.row.fileLocalUri.value_or(SharedText()));
                });
            }
            if (!shownUnreadable.empty()) {
                // A row shown already (sent again) stays failed; the others were never shown.
                uploads->release(shownUnreadable);
                screen->dbChatObj->runInTransaction([&] {
                    screen->markAttachmentRowsFailed(shownUnreadable);
                    screen->dbChatObj->deleteUploadsInFlight(shownUnreadable);
                });
                screen->endReuploadsOf(shownUnreadable);
            }
            if (!upload.empty()) screen->uploadShownAttachmentRows(std::move(upload));
        });
    });
}

void ChatViewController::withRecordedContent(ConversationsByUUID& row, const SharedText& content) {
    row.fileLocalUri = content;
    if (row.files && !row.files->empty()) row.files->front().fileLocalUri = content;
}

bool ChatViewController::reuploadFromSource(const std::string& tempChatIdOfRow) {
    const auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfRow);
    if (!index) return false;
    const auto& row = conversationArrayList[*index];
    if (row.isFromWidget != true) return false;
    const FileDataModel* file = row.files && !row.files->empty() ? &row.files->front() : nullptr;
    const auto address = file && file->url ? URL::make(*file->url) : std::nullopt;
    // A voice message is read from the widget's own recording, a document from the copy the widget kept of it;
    // never from another file a stored address might name.
    const auto recording = address ? widgetRecording(*address) : std::nullopt;
    const auto source = recording ? recording : address ? widgetOutgoingCopy(*address) : std::nullopt;
    if (!source) return false;
    if (!uploads_->begin(*dbChatObj, {tempChatIdOfRow}, conversationUuID)) return true;
    uploadRecordedRows({{.row = row,
                         .recording = *source,
                         .item = {.tempChatID = tempChatIdOfRow,
                                  .contentType = file->type,
                                  .conversationUId = row.conversationUid.value_or(conversationUuID),
                                  .caption = row.caption}}});
    return true;
}

std::string ChatViewController::voiceDurationOfRow(const std::optional<std::string>& tempChatIdOfRow) const {
    if (!tempChatIdOfRow || tempChatIdOfRow->empty()) return "";
    const auto index = conversationArrayList.indexOfTempChatId(*tempChatIdOfRow);
    return index ? conversationArrayList[*index].voiceDuration.value_or("") : "";
}

} // namespace zorvane
