// Sending a recording as a voice message: one upload item and one provisional "file" row of its own,
// through the attachment upload, with the clock text as the message's duration. The row is stored at Send,
// pointing at its recording; its content follows once read.
#include "chat/ChatViewController.h"

#include "chat/OutgoingMessageRow.h"
#include "chat/UploadsInFlight.h"
#include "composer/AttachmentContent.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioRecorder.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "store/DatabaseChat.h"

#include <algorithm>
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
    // A running recording and a stopped one are sent alike; the recorder finishes the file as it stops.
    std::optional<std::filesystem::path> recording = stoppedRecording_;
    if (audioRecorder) recording = std::filesystem::path(audioRecorder->url().path());
    closeRecordingPanel();
    stoppedRecording_.reset();
    if (recording) getAudioFile({URL::fileURL(recording->string())});
}

void ChatViewController::getAudioFile(const std::vector<URL>& urls) {
    if (closed_ || urls.empty()) return;
    if (urls.size() > maximumPickedDocuments) return showToast("Please send up to 5 voice messages at a time");
    // Each message is made at this Send, with the clock text it shows now; only the content is read later.
    const auto now = services_.mainLoop().clock().now();
    std::vector<RecordedRow> sent;
    std::vector<std::string> ids;
    for (const auto& url : urls) {
        const auto type = voiceContentType(url.pathExtension());
        FileDataClass entry{.fileName = safeAttachmentName(url.lastPathComponent()), .mimeType = type,
                            .tempChatId = generateUuID()};
        auto message = makeFileMessage(entry);
        message.fileUri = url.absoluteString();
        auto row = addSendMessageTemp(message, now, std::nullopt);
        if (!voiceDuration.empty()) row.voiceDuration = voiceDuration;
        ids.push_back(*entry.tempChatId);
        sent.push_back({.row = std::move(row),
                        .recording = url,
                        .item = {.tempChatID = entry.tempChatId, .contentType = type,
                                 .conversationUId = conversationUuID}});
    }
    // The rows, pointing at their recordings, and their uploads' records are stored in one commit before
    // anything is read: a process that dies from here on leaves rows that the next opening shows failed, to
    // be sent again from their recordings.
    if (dbChatObj)
        dbChatObj->runInTransaction([&] {
            UploadsInFlight::shared().begin(*dbChatObj, ids, conversationUuID);
            for (const auto& recorded : sent) dbChatObj->saveChatIntoData(false, pageNumber, recorded.row);
        });
    uploadRecordedRows(std::move(sent));
}

void ChatViewController::uploadRecordedRows(std::vector<RecordedRow> rows) {
    // The content is read and encoded on a worker, which stores it in the rows whether or not the screen is
    // still there: a recording sent is never lost to a screen closed meanwhile.
    DispatchQueue::global().async([weak = weakSelf(), store = dbChatObj, page = pageNumber,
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
            if (store) store->saveChatIntoData(false, page, recorded.row);
            upload.push_back(std::move(read));
        }
        DispatchQueue::main().async([weak, store, ids = std::move(ids), rows = std::move(rows),
                                     unreadable = std::move(unreadable), upload = std::move(upload)]() mutable {
            const auto isUnreadable = [&](const std::string& id) {
                return std::find(unreadable.begin(), unreadable.end(), id) != unreadable.end();
            };
            for (const auto& recorded : rows)
                if (isUnreadable(recorded.item.tempChatID.value_or("")))
                    Log::print("Error reading file data: " + recorded.recording.path() + " cannot be read");
            auto screen = weak.lock();
            if (!screen || screen->closed_) {
                if (store) failUnstartedUploads(*store, ids);
                return;
            }
            // A row is shown once its recording is read, as other attachments are once their content is; a
            // row shown already (sent again) takes its content.
            std::vector<std::string> shownUnreadable;
            for (auto& recorded : rows) {
                const auto id = recorded.item.tempChatID.value_or("");
                const bool unread = isUnreadable(id);
                const auto index = screen->conversationArrayList.indexOfTempChatId(id);
                if (unread && !index) {
                    // Nothing was recorded there: no message is made of it, only the line above.
                    screen->dbChatObj->deleteConversationUsingTempId(id);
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
            if (!unreadable.empty()) {
                // A row shown already (sent again) stays failed; the others were never shown.
                screen->markAttachmentRowsFailed(shownUnreadable);
                UploadsInFlight::shared().end(*screen->dbChatObj, unreadable);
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

bool ChatViewController::reuploadFromRecording(const std::string& tempChatIdOfRow) {
    const auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfRow);
    if (!index) return false;
    const auto& row = conversationArrayList[*index];
    const FileDataModel* file = row.files && !row.files->empty() ? &row.files->front() : nullptr;
    const auto address = file && file->url ? URL::make(*file->url) : std::nullopt;
    const auto recording = address && row.isFromWidget == true ? widgetRecording(*address) : std::nullopt;
    if (!recording) return false;
    // An upload of this row under way already settles it: a second one would send the file twice.
    if (!UploadsInFlight::shared().begin(*dbChatObj, {tempChatIdOfRow}, conversationUuID)) return true;
    uploadRecordedRows({{.row = row,
                         .recording = *recording,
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
