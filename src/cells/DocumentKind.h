#pragma once

#include <string_view>

namespace zorvane {

// The kinds of document a file message can carry, each with its icon in the library's bundle.
enum class DocumentKind { zip, rar, sevenZ, txt, pdf, msword, docx, doc, xls, xlsx, csv };

enum class MessageSide { own, agent };

// The icon image's name; a text file has its own icon on each side.
std::string_view documentIconName(DocumentKind kind, MessageSide side);

} // namespace zorvane
