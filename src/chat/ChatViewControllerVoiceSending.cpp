// Sending a recording as a voice message: one upload item and one provisional "file" row of its own,
// through the attachment upload, with the clock text as the message's duration.
#include "chat/ChatViewController.h"

#include "chat/OutgoingMessageRow.h"
#include "chat/UploadsInFlight.h"
#include "composer/AttachmentContent.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioRecorder.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"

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
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < urls.size(); ++i) ids.push_back(generateUuID());
    // The duration is the clock text of this Send, whatever the screen's clock shows when the read is done.
    DispatchQueue::global().async([weak = weakSelf(), urls, ids = std::move(ids), conversation = conversationUuID,
                                   duration = voiceDuration] {
        std::size_t next = 0;
        auto read = readPickedDocuments(urls, [&] { return ids[next++]; }, conversation);
        DispatchQueue::main().async([weak, urls, read = std::move(read), duration] {
            auto screen = weak.lock();
            if (!screen || screen->closed_) return;
            // What was read comes back in the order of the URLs, without the ones that could not be.
            std::size_t next = 0;
            for (const auto& url : urls) {
                if (next == read.attachments.size() ||
                    read.attachments[next].entry.fileName != safeAttachmentName(url.lastPathComponent())) {
                    Log::print("Error reading file data: " + url.path() + " cannot be read");
                    continue;
                }
                auto voice = read.attachments[next++];
                voice.entry.mimeType = voice.item.contentType = voiceContentType(url.pathExtension());
                voice.entry.url = url.absoluteString();
                screen->sendAudioMessage(voice, duration);
            }
        });
    });
}

void ChatViewController::sendAudioMessage(const PendingAttachment& recording, const std::string& duration) {
    if (closed_) return;
    const auto id = recording.item.tempChatID.value_or("");
    auto message = makeFileMessage(recording.entry);
    message.voiceDuration = duration;
    auto row = addSendMessageTemp(message, services_.mainLoop().clock().now(), recording.entry.fileLocalUri);
    // The row keeps the duration: the voice cell shows it, and a re-upload's message carries it again.
    row.voiceDuration = duration;
    // Under way from before the row is stored, as the files of the preview's Send are.
    UploadsInFlight::shared().begin(*dbChatObj, {id}, conversationUuID);
    appendNewChatMessage(row, true);
    if (!services_.isConnectedToNetwork()) {
        markAttachmentRowsFailed({id});
        return UploadsInFlight::shared().end(*dbChatObj, {id});
    }
    uploadFilesToServer(conversationUuID, {recording.item}, id);
}

std::string ChatViewController::voiceDurationOfRow(const std::optional<std::string>& tempChatIdOfRow) const {
    if (!tempChatIdOfRow || tempChatIdOfRow->empty()) return "";
    const auto index = conversationArrayList.indexOfTempChatId(*tempChatIdOfRow);
    return index ? conversationArrayList[*index].voiceDuration.value_or("") : "";
}

} // namespace zorvane
