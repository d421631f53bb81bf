/*
 * Each fault switch is a field read and written under the one mutex, so tests on one thread and
 * sessions on others see a consistent value. Setters replace the value, and getters return copies
 * rather than references into the guarded state.
 */
#include "MessageFaults.h"

namespace zorvane::chatserver {

void MessageFaults::refuseTexts(std::optional<std::string> code) {
    std::lock_guard lock(mutex_);
    // An absent code switches the refusal off.
    textRefusal_ = std::move(code);
}

std::optional<std::string> MessageFaults::textRefusal() const {
    std::lock_guard lock(mutex_);
    return textRefusal_;
}

void MessageFaults::leaveTextsOutOfBulk(bool on) {
    std::lock_guard lock(mutex_);
    leaveTextsOutOfBulk_ = on;
}

bool MessageFaults::leavesTextsOutOfBulk() const {
    std::lock_guard lock(mutex_);
    return leaveTextsOutOfBulk_;
}

void MessageFaults::ignoreTexts(bool on) {
    std::lock_guard lock(mutex_);
    ignoreTexts_ = on;
}

bool MessageFaults::ignoresTexts() const {
    std::lock_guard lock(mutex_);
    return ignoreTexts_;
}

void MessageFaults::answerTextsUnplaced(bool on) {
    std::lock_guard lock(mutex_);
    answerTextsUnplaced_ = on;
}

bool MessageFaults::answersTextsUnplaced() const {
    std::lock_guard lock(mutex_);
    return answerTextsUnplaced_;
}

void MessageFaults::withholdEchoes(bool on) {
    std::lock_guard lock(mutex_);
    withholdEchoes_ = on;
}

bool MessageFaults::withholdsEchoes() const {
    std::lock_guard lock(mutex_);
    return withholdEchoes_;
}

void MessageFaults::refuseContent(std::optional<std::string> content, std::string code) {
    std::lock_guard lock(mutex_);
    // Passing no content switches refusal by content off; the code is kept either way but is only
    // returned with a match.
    refusedContent_ = std::move(content);
    contentRefusalCode_ = std::move(code);
}

std::optional<std::string> MessageFaults::contentRefusal(const std::optional<std::string>& content) const {
    std::lock_guard lock(mutex_);
    // An absent content never matches, even while a content is set, since a set value differs from
    // nullopt. Example: with "hi" refused as "102", "hi" yields "102" and "hello" yields nothing.
    if (!refusedContent_ || content != refusedContent_) return std::nullopt;
    return contentRefusalCode_;
}

void MessageFaults::ignoreFileMessages(bool on) {
    std::lock_guard lock(mutex_);
    ignoreFileMessages_ = on;
}

bool MessageFaults::ignoresFileMessages() const {
    std::lock_guard lock(mutex_);
    return ignoreFileMessages_;
}

void MessageFaults::hold(std::string method) {
    std::lock_guard lock(mutex_);
    // A set, so holding a method twice keeps one entry, and one release frees it.
    held_.insert(std::move(method));
}

void MessageFaults::release(std::string_view method) {
    std::lock_guard lock(mutex_);
    if (auto found = held_.find(method); found != held_.end()) held_.erase(found);
}

bool MessageFaults::holds(std::string_view method) const {
    std::lock_guard lock(mutex_);
    return held_.find(method) != held_.end();
}

} // namespace zorvane::chatserver
