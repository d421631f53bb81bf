#include "SendsReceived.h"

#include <algorithm>

namespace zorvane::chatserver {

void SendsReceived::add(Entry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    if (entries_.size() > capacity_) entries_.pop_front();
}

std::vector<SendsReceived::Entry> SendsReceived::entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::size_t SendsReceived::count(Entry::Kind kind, std::string_view tempChatId) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(
        entries_, [&](const Entry& entry) { return entry.kind == kind && entry.tempChatId == tempChatId; }));
}

} // namespace zorvane::chatserver
