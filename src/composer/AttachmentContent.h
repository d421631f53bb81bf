#pragma once

#include "composer/PendingAttachment.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/URL.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// The content type of an attachment: from its first bytes where they say it is a picture or a PDF (JPEG,
// PNG, GIF, PDF), otherwise "application/" and the extension in lower case. No extension, one of other than
// token characters, or a picture's or PDF's extension on other content gives "application/octet-stream".
std::string attachmentContentType(const Bytes& content, std::string_view extension);

// `name` without folders, control characters or characters that file systems refuse; "file" when
// nothing is left.
std::string safeAttachmentName(std::string_view name);

// At most this many documents are taken from one pick.
inline constexpr std::size_t maximumPickedDocuments = 5;

struct PickedDocuments {
    std::vector<PendingAttachment> attachments;
    // More files than the limit were picked: none was taken.
    bool tooMany = false;
};

// Reads picked documents whole, in order, each under an id from `makeId`; an unreadable or empty file
// is skipped. Runs on any thread: it touches nothing but the files.
PickedDocuments readPickedDocuments(const std::vector<URL>& urls, const std::function<std::string()>& makeId,
                                    const std::string& conversationUId);

} // namespace zorvane
