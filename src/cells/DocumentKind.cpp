/*
 * Picks the icon image name for each document kind of a file message; only a text file's icon
 * depends on the side.
 */
#include "cells/DocumentKind.h"

namespace zorvane {

std::string_view documentIconName(DocumentKind kind, MessageSide side) {
    switch (kind) {
    case DocumentKind::zip: return "zip";
    case DocumentKind::rar: return "rar";
    case DocumentKind::sevenZ: return "sevenz";
    // Own messages use "txt", agent messages "txt_ic".
    case DocumentKind::txt: return side == MessageSide::own ? "txt" : "txt_ic";
    case DocumentKind::pdf: return "pdf";
    case DocumentKind::msword: return "msword_ic";
    case DocumentKind::docx: return "docx_ic";
    case DocumentKind::doc: return "doc";
    case DocumentKind::xls: return "xls";
    case DocumentKind::xlsx: return "xlsx";
    case DocumentKind::csv: return "csv";
    }
    // Reached only for a value outside the listed kinds, such as one cast from an integer; the
    // text icon is the fallback.
    return "txt";
}

} // namespace zorvane
