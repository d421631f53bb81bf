/*
 * Tracks, under one mutex, which provisional row ids this process is uploading and why recent
 * uploads of rows failed, and mirrors the under-way marks into the chat store. begin claims the
 * ids in memory before writing the store, so a refused claim writes nothing; end removes the store
 * records before dropping the marks. takeStranded checks the store's records for a conversation
 * against the in-memory marks and removes those no running upload stands behind. Session queries
 * are passed to the owning CustomerSession.
 */
#include "chat/UploadsInFlight.h"

#include "entry/CustomerSession.h"
#include "store/DatabaseChat.h"

#include <algorithm>

namespace zorvane {

UploadsInFlight::UploadsInFlight(std::shared_ptr<CustomerSession> session) : session_(std::move(session)) {}

std::shared_ptr<UploadsInFlight> UploadsInFlight::current() {
    // The session's own: a log-out began a new session, and the new customer starts with no uploads under way
    // and none of the last customer's refusals.
    auto session = CustomerSession::current();
    return session->held<UploadsInFlight>([&] { return std::make_shared<UploadsInFlight>(session); });
}

bool UploadsInFlight::begin(DatabaseChat& store, const std::vector<std::string>& tempChatIds,
                            const std::string& conversationUid) {
    if (!claim(tempChatIds)) return false;
    store.saveUploadsInFlight(tempChatIds, conversationUid);
    return true;
}

bool UploadsInFlight::claim(const std::vector<std::string>& tempChatIds) {
    std::lock_guard lock(mutex_);
    // All or nothing: if any one id is already running, none is inserted, so a batch that overlaps
    // a running upload is refused whole.
    if (std::any_of(tempChatIds.begin(), tempChatIds.end(), [&](const auto& id) { return running_.contains(id); }))
        return false;
    running_.insert(tempChatIds.begin(), tempChatIds.end());
    // A new attempt drops the row's last failure, so a host stops showing it.
    forgetRefusalsLocked(tempChatIds);
    return true;
}

void UploadsInFlight::end(DatabaseChat& store, const std::vector<std::string>& tempChatIds) {
    // Store first: releasing first would let a concurrent takeStranded see a stored record with no
    // mark and fail a row whose outcome is being stored.
    store.deleteUploadsInFlight(tempChatIds);
    release(tempChatIds);
}

void UploadsInFlight::release(const std::vector<std::string>& tempChatIds) {
    std::lock_guard lock(mutex_);
    for (const auto& id : tempChatIds) running_.erase(id);
}

bool UploadsInFlight::isRunning(const std::string& tempChatId) const {
    std::lock_guard lock(mutex_);
    return running_.contains(tempChatId);
}

void UploadsInFlight::forgetAll() {
    std::lock_guard lock(mutex_);
    running_.clear();
}

void UploadsInFlight::noteFailure(const std::vector<std::string>& tempChatIds, const UploadFailure& failure) {
    std::lock_guard lock(mutex_);
    forgetRefusalsLocked(tempChatIds);
    for (const auto& id : tempChatIds) {
        // These ids' earlier entries were just erased, so emplace stores the new failure instead
        // of keeping the old one.
        refusals_.emplace(id, failure);
        refusalOrder_.push_back(id);
    }
    // With 256 already kept and a batch of 3 new ids, the 259 entries shrink back to 256 by
    // dropping the three oldest.
    while (refusalOrder_.size() > keptRefusals) {
        refusals_.erase(refusalOrder_.front());
        refusalOrder_.pop_front();
    }
}

std::optional<UploadFailure> UploadsInFlight::failure(const std::string& tempChatId) const {
    std::lock_guard lock(mutex_);
    const auto found = refusals_.find(tempChatId);
    if (found == refusals_.end()) return std::nullopt;
    return found->second;
}

void UploadsInFlight::forgetFailure(const std::vector<std::string>& tempChatIds) {
    std::lock_guard lock(mutex_);
    forgetRefusalsLocked(tempChatIds);
}

void UploadsInFlight::forgetRefusalsLocked(const std::vector<std::string>& tempChatIds) {
    for (const auto& id : tempChatIds) {
        // Only an id that had a refusal is looked up in the order deque, which keeps the two
        // containers in step.
        if (refusals_.erase(id) == 0) continue;
        refusalOrder_.erase(std::find(refusalOrder_.begin(), refusalOrder_.end(), id));
    }
}

std::vector<std::string> UploadsInFlight::takeStranded(DatabaseChat& store, const std::string& conversationUid) const {
    std::vector<std::string> stranded;
    for (auto& id : store.getUploadsInFlight(conversationUid))
        if (!isRunning(id)) stranded.push_back(std::move(id));
    if (!stranded.empty()) store.deleteUploadsInFlight(stranded);
    return stranded;
}

bool UploadsInFlight::hasEnded() const { return session_->hasEnded(); }

bool UploadsInFlight::whileCurrent(const std::function<void()>& work) const { return session_->whileCurrent(work); }

ObserverToken UploadsInFlight::whenEnded(std::function<void()> handler) const {
    return session_->whenEnded(std::move(handler));
}

} // namespace zorvane
