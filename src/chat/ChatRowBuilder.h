#pragma once

#include "cells/DocumentKind.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace zorvane {

class ConversationList;
struct ConversationsByUUID;

// Which cell shows a message of the conversation table.
enum class RowKind {
    system,
    ownText,
    agentText,
    ownDocument,
    agentDocument,
    ownImage,
    agentImage,
    ownVoice,
    agentVoice,
    // An empty agent text cell: a file message with nothing to show.
    fallback,
};

struct RowChoice {
    RowKind kind = RowKind::fallback;
    // The document kind of a document row.
    DocumentKind document = DocumentKind::txt;
};

// The document kind of a file type, written as an extension ("pdf", "PDF", ".pdf") or a MIME type
// ("application/pdf", "text/plain", the OpenXML types), letter case ignored; none for any other type.
std::optional<DocumentKind> documentKindOfFileType(std::string_view type);
// Audio, by extension ("mp3", "m4a", "mp4"...) or MIME type ("audio/...", "application/mp4"...).
bool isVoiceFileType(std::string_view type);
// Pictures, by extension or "image/..." MIME type.
bool isImageFileType(std::string_view type);

// The row of `row`. A file message is told by its first file: a document kind, then audio, then a picture
// (also when it has no type, as pictures sent before types were recorded); any other type is a document,
// never loaded as a picture. A file message without files or with an empty address is the fallback row.
RowChoice chooseRow(const ConversationsByUUID& row);

// The row now showing the message of `messageKey` (see `messageKey`); none when it is gone.
std::optional<std::size_t> indexOfMessageKey(const ConversationList& list, std::string_view key);

} // namespace zorvane
