/*
 * Turns picked documents into pending attachments. Each file is read whole, typed by its first
 * bytes or else its extension, given a name without folders or refused characters, and encoded as
 * base64. The typing and naming helpers also stand alone. readPickedDocuments calls both for each
 * file, in the order of the URLs, and gives up before reading anything when more than the limit
 * were picked.
 */
#include "composer/AttachmentContent.h"

#include "entry/UtilsClassChat.h"
#include "platform/foundation/Base64.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace zorvane {
namespace {

// Compares as unsigned bytes, so a signature character above 0x7F matches the content byte of the
// same value. Content shorter than the signature never matches.
bool startsWith(const Bytes& content, std::string_view signature) {
    return content.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), content.begin(),
                      [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

std::string lowercase(std::string_view text) {
    // Each character goes through unsigned char before tolower, whose result is undefined for
    // negative values other than EOF.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The characters of an HTTP token: letters, digits and !#$%&'*+-.^_`|~.
bool isTokenText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::optional<Bytes> readWhole(const std::string& path) {
    std::error_code error;
    // The error-code overload makes a missing path, or one that cannot be examined, give none
    // instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt; // a folder, say
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // The extra parentheses keep this from parsing as a function declaration. istreambuf_iterator
    // reads raw bytes, so no whitespace is skipped.
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return bytes;
}

} // namespace

// Signatures are checked before the extension, so a file named "scan.pdf" whose bytes begin as a
// PNG gives "image/png". With an extension "DOCX" and no known signature, the result is
// "application/docx"; with "my ext" it is octet-stream.
std::string attachmentContentType(const Bytes& content, std::string_view extension) {
    // The content is read only to put right a picture or a PDF behind a misleading extension.
    if (startsWith(content, "\xFF\xD8\xFF")) return "image/jpeg";
    if (startsWith(content, "\x89PNG\r\n\x1A\n")) return "image/png";
    if (startsWith(content, "GIF87a") || startsWith(content, "GIF89a")) return "image/gif";
    if (startsWith(content, "%PDF-")) return "application/pdf";
    const auto lower = lowercase(extension);
    // The type goes into a header: an extension of anything but token characters names no type.
    if (lower.empty() || !isTokenText(lower)) return "application/octet-stream";
    // A picture's or a PDF's extension on content that is none says nothing trustworthy.
    static constexpr std::array<std::string_view, 5> misleading{"jpg", "jpeg", "png", "gif", "pdf"};
    if (std::find(misleading.begin(), misleading.end(), lower) != misleading.end()) return "application/octet-stream";
    return "application/" + lower;
}

std::string safeAttachmentName(std::string_view name) {
    // Only what follows the last slash or backslash is kept: "../a\b.txt" gives "b.txt", and
    // "dir/" leaves nothing, which becomes "file" below.
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string safe;
    for (const unsigned char c : name) {
        // Control characters are dropped, not replaced, while the refused punctuation becomes an
        // underscore.
        if (c < 0x20 || c == 0x7F) continue;
        safe.push_back(std::string_view(":*?\"<>|").find(static_cast<char>(c)) == std::string_view::npos
                           ? static_cast<char>(c)
                           : '_');
    }
    // An empty name, ".", or ".." would not name a file, so it becomes "file"; "..a" is kept as it
    // is.
    if (safe.find_first_not_of('.') == std::string::npos) return "file";
    return safe;
}

PickedDocuments readPickedDocuments(const std::vector<URL>& urls, const std::function<std::string()>& makeId,
                                    const std::string& conversationUId) {
    PickedDocuments picked;
    // The count of URLs is checked before any file is read. Six URLs give tooMany and no
    // attachments, even if some of them could not be read.
    if (urls.size() > maximumPickedDocuments) {
        picked.tooMany = true;
        return picked;
    }
    for (const auto& url : urls) {
        const auto path = url.path();
        auto content = readWhole(path);
        // A skipped file takes no id from makeId, so the ids go only to the files that are kept.
        if (!content || content->empty()) continue;
        const auto type = attachmentContentType(*content, url.pathExtension());
        const bool isImage = type.starts_with("image/");
        // An image carries its content only as base64 and gets no document address. The size text
        // is empty when it cannot be measured.
        PickedFile file{.fileName = safeAttachmentName(url.lastPathComponent()),
                        .fileSizes = UtilsClassChat::sheard().fileSize(path).value_or(""),
                        .mimeType = type,
                        .base64 = Base64::encode(*content),
                        .documentUrl = isImage ? std::string() : url.absoluteString()};
        picked.attachments.push_back(makePendingAttachment(file, makeId(), conversationUId));
    }
    return picked;
}

} // namespace zorvane
