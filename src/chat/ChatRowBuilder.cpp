/*
 * Picks the cell that shows a conversation row and finds a row again by its message key. File
 * types come as extensions or MIME types. Each is normalized first: parameters are cut, leading
 * dots and spaces and trailing spaces are trimmed, and letters are lowercased. The result is then
 * matched against fixed tables. chooseRow checks the first file of a file message in a fixed
 * order: picture (or no type), document, then audio, with a document row for anything else.
 * indexOfMessageKey relies on ConversationList's lookups and messageKey agreeing on the key's
 * text.
 */
#include "chat/ChatRowBuilder.h"

#include "cells/MessageCellTexts.h"
#include "chat/ConversationList.h"
#include "records/ConversationsByUUID.h"
#include "toolkit/StringOperations.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace zorvane {
namespace {

// The type without parameters ("; charset=...") and a leading dot, in lower case.
std::string normalizedType(std::string_view type) {
    // Anything after the first ';' is dropped, so "text/plain; charset=utf-8" becomes
    // "text/plain". Trailing spaces are trimmed only after that cut.
    if (auto semicolon = type.find(';'); semicolon != std::string_view::npos) type = type.substr(0, semicolon);
    while (!type.empty() && (type.front() == ' ' || type.front() == '.')) type.remove_prefix(1);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    // Lowercasing lets "PDF", ".pdf" and "pdf" all match the same table entry.
    return lowercased(type);
}

// One table entry: the lowercase name as normalizedType would produce it, and the kind it maps to.
struct KindName {
    std::string_view name;
    DocumentKind kind;
};

// Extensions, also accepted as "application/<extension>" (the form the server writes).
constexpr std::array<KindName, 11> documentExtensions{{
    {"zip", DocumentKind::zip},
    {"rar", DocumentKind::rar},
    {"7z", DocumentKind::sevenZ},
    {"txt", DocumentKind::txt},
    {"pdf", DocumentKind::pdf},
    {"msword", DocumentKind::msword},
    {"docx", DocumentKind::docx},
    {"doc", DocumentKind::doc},
    {"xls", DocumentKind::xls},
    {"xlsx", DocumentKind::xlsx},
    {"csv", DocumentKind::csv},
}};

// Registered MIME types of the same kinds. The word-processing OpenXML type keeps the "doc" icon the server's
// own name for it has always had.
constexpr std::array<KindName, 11> documentMimeTypes{{
    {"application/x-zip-compressed", DocumentKind::zip},
    {"application/x-rar-compressed", DocumentKind::rar},
    {"application/vnd.rar", DocumentKind::rar},
    {"application/x-7z-compressed", DocumentKind::sevenZ},
    {"text/plain", DocumentKind::txt},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", DocumentKind::doc},
    {"application/vnd.ms-word", DocumentKind::msword},
    {"application/vnd.ms-excel", DocumentKind::xls},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", DocumentKind::xlsx},
    {"text/csv", DocumentKind::csv},
    {"text/comma-separated-values", DocumentKind::csv},
}};

constexpr std::array<std::string_view, 10> audioExtensions{"mp3", "mp4", "m4a", "aac", "wav",
                                                           "ogg", "oga", "opus", "caf", "mpga"};
constexpr std::array<std::string_view, 10> imageExtensions{"png", "jpg",  "jpeg", "gif", "bmp",
                                                           "webp", "heic", "heif", "tif", "tiff"};

// A linear scan; the tables hold ten entries each.
template <std::size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (auto candidate : names)
        if (candidate == name) return true;
    return false;
}

constexpr std::string_view applicationPrefix = "application/";

} // namespace

// MIME names are tried before the prefix is stripped. "application/vnd.ms-word" matches the MIME
// table directly. "application/pdf" is not in it, so it becomes "pdf" and matches the extension
// table. ".PDF" becomes "pdf" the same way.
std::optional<DocumentKind> documentKindOfFileType(std::string_view type) {
    const auto normal = normalizedType(type);
    std::string_view name = normal;
    for (const auto& entry : documentMimeTypes)
        if (entry.name == name) return entry.kind;
    // Only the "application/" prefix is stripped here; "text/pdf" stays as it is and matches
    // nothing.
    if (name.starts_with(applicationPrefix)) name.remove_prefix(applicationPrefix.size());
    for (const auto& entry : documentExtensions)
        if (entry.name == name) return entry.kind;
    return std::nullopt;
}

// Any "audio/" subtype counts. "application/mp4" is stripped to "mp4", which the audio list holds.
bool isVoiceFileType(std::string_view type) {
    const auto normal = normalizedType(type);
    std::string_view name = normal;
    if (name.starts_with("audio/")) return true;
    if (name.starts_with(applicationPrefix)) name.remove_prefix(applicationPrefix.size());
    return contains(audioExtensions, name);
}

// No "application/" stripping happens here, so "application/png" is not a picture, while "png" and
// "image/anything" are.
bool isImageFileType(std::string_view type) {
    const auto normal = normalizedType(type);
    std::string_view name = normal;
    if (name.starts_with("image/")) return true;
    return contains(imageExtensions, name);
}

// The checks run in order: system, then file messages, then text. A file's picture test comes
// before its document and audio tests.
RowChoice chooseRow(const ConversationsByUUID& row) {
    const auto& type = row.type;
    // A missing isFromWidget counts as the agent's side.
    const bool own = row.isFromWidget.value_or(false);
    if (type == "system") return {RowKind::system};
    if (type == "file") {
        // Only the first file decides the row; any further files are ignored here.
        if (!row.files || row.files->empty()) return {RowKind::fallback};
        const auto& file = row.files->front();
        if (!file.url || file.url->empty()) return {RowKind::fallback};
        // A missing or empty type is treated as a picture.
        if (!file.type || file.type->empty() || isImageFileType(*file.type))
            return {own ? RowKind::ownImage : RowKind::agentImage};
        if (auto kind = documentKindOfFileType(*file.type))
            return {own ? RowKind::ownDocument : RowKind::agentDocument, *kind};
        if (isVoiceFileType(*file.type)) return {own ? RowKind::ownVoice : RowKind::agentVoice};
        // A type of no known kind is still a file to open, never a picture to decode.
        return {own ? RowKind::ownDocument : RowKind::agentDocument, DocumentKind::txt};
    }
    // A welcome message stays on the agent's side even when isFromWidget is set.
    if (own && type != "welcomeMessage") return {RowKind::ownText};
    return {RowKind::agentText};
}

// Only the forms "temp:<id>" and "id:<number>" are looked up; any other key leaves the index empty
// and yields none.
std::optional<std::size_t> indexOfMessageKey(const ConversationList& list, std::string_view key) {
    std::optional<std::size_t> index;
    if (key.starts_with("temp:")) {
        // 5 is the length of "temp:"; the rest is the provisional chat id.
        index = list.indexOfTempChatId(key.substr(5));
    } else if (key.starts_with("id:")) {
        std::int64_t id = 0;
        try {
            // stoll throws on text with no leading number or on a number out of range; either way
            // the key finds no row.
            id = std::stoll(std::string(key.substr(3)));
        } catch (...) {
            return std::nullopt;
        }
        index = list.indexOfId(id);
    }
    // The index finds a message by either id; only the message that still has this very key counts.
    if (index && messageKey(list[*index]) != key) return std::nullopt;
    return index;
}

} // namespace zorvane
