#include "chat/HubCuts.h"

#include "entry/CustomerSession.h"
#include "store/DatabaseChat.h"

namespace zorvane {

std::shared_ptr<HubCuts> HubCuts::current() {
    return CustomerSession::current()->held<HubCuts>();
}

void HubCuts::readIn(DatabaseChat& store, const std::string& server) {
    std::lock_guard lock(mutex_);
    if (!std::exchange(endsRead_, true))
        for (auto& [id, counted] : store.recordedTextEnds())
            ends_.try_emplace(id, Ends{.ends = counted.first, .closes = counted.second});
    if (!serversRead_.insert(server).second) return;
    if (const auto recorded = store.recordedHubLimit(server)) {
        auto [known, added] = limits_.try_emplace(server, *recorded);
        if (!added && recorded->bytes < known->second.bytes) known->second = *recorded;
    }
}

std::optional<HubCuts::Limit> HubCuts::limit(const std::string& server) const {
    std::lock_guard lock(mutex_);
    const auto found = limits_.find(server);
    if (found == limits_.end()) return std::nullopt;
    return found->second;
}

bool HubCuts::learnLimit(DatabaseChat* store, const std::string& server, const Limit& limit) {
    {
        std::lock_guard lock(mutex_);
        auto [known, added] = limits_.try_emplace(server, limit);
        if (!added && known->second.bytes <= limit.bytes) return false;
        known->second = limit;
    }
    if (store) store->recordHubLimit(server, limit);
    return true;
}

HubCuts::Ends HubCuts::countEnd(DatabaseChat* store, const std::string& tempChatId, bool close) {
    Ends now;
    {
        std::lock_guard lock(mutex_);
        auto& counted = ends_[tempChatId];
        ++counted.ends;
        if (close) ++counted.closes;
        now = counted;
    }
    if (store) store->recordTextEnds(tempChatId, now.ends, now.closes);
    return now;
}

void HubCuts::forget(DatabaseChat* store, const std::string& tempChatId) {
    {
        std::lock_guard lock(mutex_);
        suspects_.erase(tempChatId);
    }
    endRunOf(store, tempChatId);
}

void HubCuts::endRunOf(DatabaseChat* store, const std::string& tempChatId) {
    bool had = false;
    {
        std::lock_guard lock(mutex_);
        had = ends_.erase(tempChatId) > 0;
    }
    if (had && store) store->forgetTextEnds(tempChatId);
}

void HubCuts::suspect(const std::vector<std::string>& tempChatIds) {
    std::lock_guard lock(mutex_);
    suspects_.insert(tempChatIds.begin(), tempChatIds.end());
}

void HubCuts::keepSuspectsAmong(const std::vector<NewChatMessage>& queued) {
    std::lock_guard lock(mutex_);
    if (suspects_.empty()) return;
    std::set<std::string> kept;
    for (const auto& message : queued)
        if (message.tempChatId && suspects_.contains(*message.tempChatId)) kept.insert(*message.tempChatId);
    suspects_ = std::move(kept);
}

bool HubCuts::oneAtATime() const {
    std::lock_guard lock(mutex_);
    return !suspects_.empty();
}

} // namespace zorvane
