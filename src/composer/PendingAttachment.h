#pragma once

#include "composer/FileDataClass.h"
#include "records/UploadFilesDataModel.h"

#include <string>
#include <vector>

namespace zorvane {

// A picked file as the chat screen keeps it until it is sent: the entry the preview shows and the item
// the upload posts, made together so they cannot drift apart in order, id or content.
struct PendingAttachment {
    FileDataClass entry;
    UploadFilesDataModel item;
};

// What a source knows of one picked file.
struct PickedFile {
    std::string fileName;
    std::string fileSizes;
    std::string mimeType;
    // The content as base64 text, made once and shared by the entry and the upload item.
    SharedText base64;
    // Set for a document that is not an image: the entry's `url` names the file instead of holding it.
    std::string documentUrl;
};

// The entry and upload item of `file` under the provisional id `tempChatId`; the item's caption is ""
// until the preview's caption is applied.
PendingAttachment makePendingAttachment(const PickedFile& file, const std::string& tempChatId,
                                        const std::string& conversationUId);

// Takes the preview's edited entries back: each caption goes onto the pending entry with the same id, and
// the list keeps its own order and members (an edited entry naming no pending one is ignored).
void applyPreviewCaptions(std::vector<FileDataClass>& pending, const std::vector<FileDataClass>& edited);

// The entries or upload items of a list, in order.
std::vector<FileDataClass> entriesOf(const std::vector<PendingAttachment>& pending);
std::vector<UploadFilesDataModel> itemsOf(const std::vector<PendingAttachment>& pending);

} // namespace zorvane
