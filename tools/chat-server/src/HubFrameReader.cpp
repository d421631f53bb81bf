/*
 * Splits each appended frame at every separator and carries an unfinished tail in pending_ across
 * calls. The first oversize record clears the tail and spends the reader for good.
 */
#include "HubFrameReader.h"

namespace zorvane::chatserver {

bool HubFrameReader::append(std::string_view bytes, std::vector<std::string>& out) {
    if (failed_) return false;
    while (!bytes.empty()) {
        const auto end = bytes.find(recordSeparator);
        const auto piece = bytes.substr(0, end);
        // The separator, come or still to come, counts too.
        if (pending_.size() + piece.size() >= maxRecordBytes_) {
            failed_ = true;
            pending_.clear();
            return false;
        }
        pending_.append(piece);
        if (end == std::string_view::npos) break;
        out.push_back(std::move(pending_));
        pending_.clear();
        // end + 1 also drops the separator itself.
        bytes.remove_prefix(end + 1);
    }
    return true;
}

} // namespace zorvane::chatserver
