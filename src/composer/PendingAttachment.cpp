/*
 * Builds the two records of a picked file, the preview entry and the upload item, from one
 * PickedFile, and splits a pending list back into entry and item lists in the same order;
 * applyPreviewCaptions carries captions from the preview's edited entries back by provisional id.
 */
#include "composer/PendingAttachment.h"

#include <algorithm>

namespace zorvane {

PendingAttachment makePendingAttachment(const PickedFile& file, const std::string& tempChatId,
                                        const std::string& conversationUId) {
    PendingAttachment pending;
    // The entry's url is the document's url when one is given, else the shared base64 content,
    // while fileLocalUri always holds the content; for an image, with no documentUrl, both fields
    // hold the same text.
    pending.entry = FileDataClass{.fileName = file.fileName,
                                  .fileSizes = file.fileSizes,
                                  .mimeType = file.mimeType,
                                  .url = file.documentUrl.empty() ? file.base64 : SharedText(file.documentUrl),
                                  .tempChatId = tempChatId,
                                  .fileLocalUri = file.base64,
                                  .message = std::nullopt};
    pending.item = UploadFilesDataModel{.tempChatID = tempChatId,
                                        .file = file.base64,
                                        .fileName = file.fileName,
                                        .contentType = file.mimeType,
                                        .conversationUId = conversationUId,
                                        .caption = ""};
    return pending;
}

void applyPreviewCaptions(std::vector<FileDataClass>& pending, const std::vector<FileDataClass>& edited) {
    for (auto& entry : pending) {
        auto match = std::find_if(edited.begin(), edited.end(), [&](const FileDataClass& file) {
            // An edited entry without an id never matches, and when several share an id the first
            // one in edited order wins.
            return file.tempChatId && file.tempChatId == entry.tempChatId;
        });
        if (match != edited.end()) entry.message = match->message;
    }
}

std::vector<FileDataClass> entriesOf(const std::vector<PendingAttachment>& pending) {
    std::vector<FileDataClass> entries;
    entries.reserve(pending.size());
    for (const auto& attachment : pending) entries.push_back(attachment.entry);
    return entries;
}

std::vector<UploadFilesDataModel> itemsOf(const std::vector<PendingAttachment>& pending) {
    std::vector<UploadFilesDataModel> items;
    items.reserve(pending.size());
    for (const auto& attachment : pending) items.push_back(attachment.item);
    return items;
}

} // namespace zorvane
