// Sending a recording as a voice message: one upload item and one provisional "file" row of its own,
// through the attachment upload, with the clock text as the message's duration.
#include "chat/ChatViewController.h"

#include "composer/AttachmentContent.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioRecorder.h"
#include "platform/runloop/DispatchQueue.h"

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
    std::vector<OutgoingAttachment> outgoing;
    for (const auto& url : urls) {
        const auto type = voiceContentType(url.pathExtension());
        FileDataClass entry{.fileName = safeAttachmentName(url.lastPathComponent()), .mimeType = type,
                            .tempChatId = generateUuID()};
        auto message = makeFileMessage(entry);
        message.voiceDuration = voiceDuration;
        outgoing.push_back({.message = std::move(message),
                            .url = SharedText(url.absoluteString()),
                            .item = {.tempChatID = entry.tempChatId, .contentType = type}});
    }
    // The content is read and encoded on a worker, which then stores the rows whether or not the screen is
    // still there: a recording sent is never lost to a screen closed meanwhile.
    DispatchQueue::global().async([write = attachmentRowsWriter(), urls, outgoing = std::move(outgoing),
                                   conversation = conversationUuID]() mutable {
        std::vector<OutgoingAttachment> read;
        std::vector<std::string> unreadable;
        for (std::size_t i = 0; i < urls.size(); ++i) {
            auto picked = readPickedDocuments({urls[i]}, [&] { return outgoing[i].item.tempChatID.value_or(""); },
                                              conversation);
            if (picked.attachments.empty()) {
                unreadable.push_back(urls[i].path());
                continue;
            }
            auto& recording = picked.attachments.front();
            recording.item.contentType = outgoing[i].item.contentType;
            outgoing[i].content = recording.entry.fileLocalUri.value_or("");
            outgoing[i].item = std::move(recording.item);
            read.push_back(std::move(outgoing[i]));
        }
        if (!unreadable.empty())
            DispatchQueue::main().async([unreadable] {
                for (const auto& path : unreadable) Log::print("Error reading file data: " + path + " cannot be read");
            });
        if (!read.empty()) write(std::move(read));
    });
}

std::string ChatViewController::voiceDurationOfRow(const std::optional<std::string>& tempChatIdOfRow) const {
    if (!tempChatIdOfRow || tempChatIdOfRow->empty()) return "";
    const auto index = conversationArrayList.indexOfTempChatId(*tempChatIdOfRow);
    return index ? conversationArrayList[*index].voiceDuration.value_or("") : "";
}

} // namespace zorvane
