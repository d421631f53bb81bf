#include "platform/hub/HubMessageFramer.h"

namespace zorvane {

namespace {

// A hub invocation's arguments are not items themselves; the messages in their lists are.
constexpr const char* argumentsField = "arguments";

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
    leftOutIds_.clear();
    for (;;) {
        const auto end = bytes.find(recordSeparator);
        const auto piece = bytes.substr(0, end);
        if (!filter_ && pending_.size() + piece.size() > maximumMessageSize_) {
            // Too long to hold: what came so far and the rest go through the reader instead.
            filter_ = std::make_unique<json::JsonItemFilter>(maximumMessageSize_, argumentsField);
            filter_->write(pending_);
            pending_.clear();
            pending_.shrink_to_fit();
        }
        // A message that has failed takes nothing more: its bytes up to the separator are only passed over.
        if (!filter_) {
            pending_.append(piece);
            taken_ += piece.size();
        } else if (!filter_->failed()) {
            filter_->write(piece);
            taken_ += piece.size();
        }
        if (end == std::string_view::npos) break;
        if (filter_) {
            finishOversized(messages);
        } else {
            messages.push_back(std::move(pending_));
            pending_.clear();
        }
        ++taken_;
        bytes.remove_prefix(end + 1);
    }
    return messages;
}

void HubMessageFramer::finishOversized(std::vector<std::string>& messages) {
    auto kept = filter_->finish();
    if (kept) {
        for (auto& line : filter_->leftOutLines("a hub message")) leftOut_.push_back(std::move(line));
        auto ids = filter_->leftOutIds();
        messages.push_back(std::move(*kept));
        if (!ids.empty()) {
            leftOutIds_.resize(messages.size());
            leftOutIds_.back() = std::move(ids);
        }
    } else {
        ++skipped_;
    }
    filter_.reset();
}

} // namespace zorvane
