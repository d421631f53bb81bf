#include "platform/hub/HubMessageFramer.h"

namespace zorvane {

namespace {

Error tooLarge(std::size_t limit) {
    return Error{ErrorKind::dataCorrupted,
                 "A hub message is larger than the limit of " + std::to_string(limit) + " bytes."};
}

} // namespace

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
        if (pending_.size() + end > maximumMessageSize_) return tooLarge(maximumMessageSize_);
        pending_.append(bytes.substr(0, end));
        messages.push_back(std::move(pending_));
        pending_.clear();
        bytes.remove_prefix(end + 1);
    }
    if (pending_.size() + bytes.size() > maximumMessageSize_) return tooLarge(maximumMessageSize_);
    pending_.append(bytes);
    return messages;
}

} // namespace zorvane
