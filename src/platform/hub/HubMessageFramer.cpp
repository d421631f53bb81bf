#include "platform/hub/HubMessageFramer.h"

namespace zorvane {

std::string HubMessageFramer::frame(std::string_view message) {
    std::string framed;
    framed.reserve(message.size() + 1);
    framed.append(message);
    framed.push_back(recordSeparator);
    return framed;
}

Result<std::vector<std::string>> HubMessageFramer::append(std::string_view bytes) {
    std::vector<std::string> messages;
    for (;;) {
        const auto end = bytes.find(recordSeparator);
        if (end == std::string_view::npos) break;
        if (discarding_ || pending_.size() + end > maximumMessageSize_) {
            ++skipped_;
        } else {
            pending_.append(bytes.substr(0, end));
            messages.push_back(std::move(pending_));
        }
        pending_.clear();
        discarding_ = false;
        bytes.remove_prefix(end + 1);
    }
    if (discarding_ || pending_.size() + bytes.size() > maximumMessageSize_) {
        pending_.clear();
        discarding_ = true;
        return messages;
    }
    pending_.append(bytes);
    return messages;
}

} // namespace zorvane
