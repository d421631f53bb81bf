/*
 * Stores what the customer's side sent as bounded records, and counts them by kind and provisional
 * id in a queue that drops its oldest entry past its capacity.
 */
#include "SendsReceived.h"

#include "platform/foundation/Digest.h"

#include <algorithm>

namespace zorvane::chatserver {

SentText::SentText(std::string_view text)
    : prefix_(text.substr(0, keptBytes)), digest_(text.size() > keptBytes ? sha256Hex(text) : std::string()),
      size_(text.size()) {}

bool SentText::is(std::string_view text) const {
    if (text.size() != size_) return false;
    // The size is checked first. A 100-byte text then matches only if its first 64 bytes agree and
    // its SHA-256 digest equals the stored one.
    return size_ <= keptBytes ? text == prefix_ : text.starts_with(prefix_) && sha256Hex(text) == digest_;
}

void SendsReceived::add(Entry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // Only the single oldest entry goes, since each add grows the queue by exactly one.
    if (entries_.size() > capacity_) entries_.pop_front();
}

std::vector<SendsReceived::Entry> SendsReceived::entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::size_t SendsReceived::count(Entry::Kind kind, std::string_view tempChatId) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(
        entries_, [&](const Entry& entry) { return entry.kind == kind && entry.tempChatId.is(tempChatId); }));
}

} // namespace zorvane::chatserver
