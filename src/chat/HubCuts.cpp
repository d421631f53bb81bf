/*
 * Keeps, per customer session, the byte limit each server puts on a text, the largest text each
 * server has taken, per-text counts of ends and closes, recorded failures, and texts under
 * suspicion. A limit comes from the store through readIn or from learnLimit. When carried sees a
 * larger text go through than an inferred limit allowed, it withdraws that limit, frees the
 * failures it held back and requeues them. In-memory state is read and changed under mutex_, and
 * store writes run after the lock is released. A limit the store has not yet taken stays owed, and
 * is written later after a commit, through the store's write-end hook or a setup deferred on the
 * database file.
 */
#include "chat/HubCuts.h"

#include "entry/CustomerSession.h"
#include "store/DatabaseChat.h"
#include "store/StoreConnection.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace zorvane {
namespace {

// Whether `learned` takes the place of `known`: the server's words outweigh a close that names no size, and of
// two alike the smaller limit stands.
bool outweighs(const HubCuts::Limit& learned, const HubCuts::Limit& known) {
    // The server's own words win over an inferred limit: a named limit replaces an unnamed one,
    // never the reverse. Only between two named or two unnamed limits does the smaller byte count
    // win, so an equal limit is not replaced.
    const bool named = HubCuts::namedByTheServer(learned);
    if (named != HubCuts::namedByTheServer(known)) return named;
    return learned.bytes < known.bytes;
}

} // namespace

std::shared_ptr<HubCuts> HubCuts::current() {
    return CustomerSession::current()->held<HubCuts>();
}

std::optional<std::size_t> HubCuts::limitNamedIn(std::string_view words) {
    constexpr std::string_view marker = "size of ";
    // Each occurrence of the marker is tried in turn. One not followed by digits, or whose digits
    // are followed by neither " bytes" nor "B", is skipped. For "size of 2 kB, size of 4096
    // bytes", the first fails at " kB" and 4096 is returned.
    for (auto at = words.find(marker); at != std::string_view::npos; at = words.find(marker, at + 1)) {
        const auto digits = words.substr(at + marker.size());
        std::size_t value = 0;
        const auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || next == digits.data()) continue;
        const std::string_view unit(next, static_cast<std::size_t>(digits.data() + digits.size() - next));
        if (unit.starts_with(" bytes") || unit.starts_with("B")) return value;
    }
    return std::nullopt;
}

bool HubCuts::namedByTheServer(const Limit& limit) {
    // A limit is the server's only when its own words name exactly its byte count; words naming no
    // size, or another size, make it an inference.
    return limitNamedIn(limit.words) == limit.bytes;
}

void HubCuts::readIn(DatabaseChat& store, const std::string& server) {
    std::lock_guard lock(mutex_);
    // Recorded end counts and failures are read once per instance, and try_emplace keeps any entry
    // already made in memory over the store's.
    if (!std::exchange(textsRead_, true)) {
        for (auto& [id, counted] : store.recordedTextEnds())
            ends_.try_emplace(id, Ends{.ends = counted.first, .closes = counted.second});
        for (auto& [id, failure] : store.recordedTextFailures())
            failures_.try_emplace(id, std::move(failure));
    }
    // Each server's recorded limit is read at most once, so a later call cannot bring back a limit
    // withdrawn since.
    if (!serversRead_.insert(server).second) return;
    const auto recorded = store.recordedHubLimit(server);
    if (!recorded) return;
    // What this session saw the server take outweighs a limit no words of the server's named.
    if (const auto seen = carried_.find(server);
        seen != carried_.end() && seen->second > recorded->bytes && !namedByTheServer(*recorded)) {
        // The stored limit is not taken in, and is marked owed so a later call writes memory's
        // view back to the store.
        limitsOwedToTheStore_.insert(server);
        return;
    }
    auto [known, added] = limits_.try_emplace(server, *recorded);
    // A limit already learned this session is replaced only when the recorded one outweighs it.
    if (!added && outweighs(*recorded, known->second)) known->second = *recorded;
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
        // When the known limit stands, this returns false and writes nothing; otherwise the
        // pending write-back is cleared, because the store is written just below, outside the
        // lock.
        if (!added && !outweighs(limit, known->second)) return false;
        known->second = limit;
        limitsOwedToTheStore_.erase(server);
    }
    if (store) store->recordHubLimit(server, limit);
    return true;
}

bool HubCuts::carried(DatabaseChat* store, const std::string& server, std::size_t bytes, const Requeue& requeue) {
    bool withdrawn = false;
    bool owed = false;
    std::vector<std::string> freed;
    {
        std::lock_guard lock(mutex_);
        // A server seen for the first time starts at 0 bytes taken.
        auto& largest = carried_[server];
        largest = std::max(largest, bytes);
        if (const auto known = limits_.find(server);
            known != limits_.end() && bytes > known->second.bytes && !namedByTheServer(known->second)) {
            // A text larger than an inferred limit went through, so that limit was too low and is
            // withdrawn.
            withdrawn = true;
            // A close at a text larger than the server took still says something of that size.
            std::optional<std::size_t> uncovered;
            // Example: with 5000 bytes the largest taken, and failures of 6000 and 8000 bytes that
            // went out and were closed alone, uncovered becomes 6000 and the new limit 5999.
            for (const auto& [id, failure] : failures_)
                if (failure.onATooBigCloseAlone && !failure.refusedBeforeItWent && failure.bytes > largest)
                    uncovered = std::min(uncovered.value_or(failure.bytes), failure.bytes);
            const std::size_t standing = uncovered ? *uncovered - 1 : std::numeric_limits<std::size_t>::max();
            if (uncovered) known->second.bytes = standing;
            else limits_.erase(known);
            for (auto failure = failures_.begin(); failure != failures_.end();) {
                const auto& why = failure->second;
                // With a limit of 5999, a failure refused before sending is freed at 5500 but not
                // at 7000. One that went out is freed only up to the size already seen taken, for
                // example 4000 when the largest is 5000. With no limit left, every refused
                // close-alone failure is freed.
                const bool frees = why.onATooBigCloseAlone &&
                                   (why.refusedBeforeItWent ? why.bytes <= standing : why.bytes <= largest);
                if (frees) {
                    freed.push_back(failure->first);
                    failure = failures_.erase(failure);
                } else {
                    ++failure;
                }
            }
            // The withdrawal must reach the store, so it stays owed until a write of it is known
            // to have landed.
            limitsOwedToTheStore_.insert(server);
        }
        owed = limitsOwedToTheStore_.contains(server);
    }
    if (!withdrawn) {
        // storeKnownLimit reads through limit(), which locks mutex_ again, so the retry runs after
        // the block above has released it.
        if (owed && store && storeKnownLimit(*store, server)) {
            std::lock_guard lock(mutex_);
            limitsOwedToTheStore_.erase(server);
        }
        return false;
    }
    if (!store) {
        // Without a store, the freed texts are requeued at once and the limit stays owed.
        if (requeue) requeue(std::move(freed));
        return true;
    }
    bool limitKept = false;
    // Storing the limit, dropping the freed failures and requeueing the texts all run inside one
    // transaction.
    const bool kept = store->runInTransaction([&] {
        limitKept = storeKnownLimit(*store, server);
        for (const auto& id : freed)
            store->forgetTextFailure(id);
        if (requeue) requeue(std::move(freed));
    });
    // Inside a listener's transaction, the store has let the limit go only once that commits; until then, and
    // after a rollback, it stays owed, for the next event to try again and for the file once it takes writes.
    auto weak = weak_from_this();
    // weak_from_this is expired when no shared_ptr owns this object, so no later callback could
    // reach it.
    if (weak.expired()) {
        // Held by no session: nothing outlives this call to settle it later.
        if (kept && limitKept) {
            std::lock_guard lock(mutex_);
            limitsOwedToTheStore_.erase(server);
        }
    } else if (!kept || !limitKept) {
        // A rolled-back transaction, or a limit the store did not take, leaves the write to the
        // database file later.
        oweLimitToTheFile(store->databasePath, server);
    } else {
        // The weak pointer lets the callback do nothing once this object is gone; the owed mark
        // clears only on commit.
        store->whenWritesEnd([weak = std::move(weak), path = store->databasePath, server](bool committed) {
            const auto self = weak.lock();
            if (!self) return;
            if (!committed) return self->oweLimitToTheFile(path, server);
            std::lock_guard lock(self->mutex_);
            self->limitsOwedToTheStore_.erase(server);
        });
    }
    return true;
}

void HubCuts::oweLimitToTheFile(const std::string& path, const std::string& server) {
    // Without a path there is no file to owe the write to, and the limit stays owed in memory.
    if (path.empty()) return;
    // As a received row the disk refused: the first transaction off the main loop that commits writes the limit
    // known then, and it is no longer owed.
    StoreConnection::oweSetup(
        path,
        [weak = weak_from_this(), path, server](Database& db) {
            const auto self = weak.lock();
            if (!self) return;
            DatabaseChat file;
            file.databasePath = path;
            // The limit written is the one known when the deferred setup runs, not the one known
            // when it was owed; the owed mark clears only after that write commits.
            if (!self->storeKnownLimit(file, server)) return;
            StoreWriteScope::afterCommit(db, [weak, server] {
                const auto self = weak.lock();
                if (!self) return;
                std::lock_guard lock(self->mutex_);
                self->limitsOwedToTheStore_.erase(server);
            });
        },
        "written late: the hub limit of " + server);
}

bool HubCuts::storeKnownLimit(DatabaseChat& store, const std::string& server) {
    // With a limit known, it is recorded and true is returned, whatever the write does. With none,
    // the result is whether the store forgot its recorded limit.
    if (const auto known = limit(server)) {
        // Learned again by the next close at such a text when the file cannot keep it.
        store.recordHubLimit(server, *known);
        return true;
    }
    return store.forgetHubLimit(server);
}

std::size_t HubCuts::largestCarried(const std::string& server) const {
    std::lock_guard lock(mutex_);
    const auto found = carried_.find(server);
    return found == carried_.end() ? 0 : found->second;
}

HubCuts::Ends HubCuts::countEnd(DatabaseChat* store, const std::string& tempChatId, bool close) {
    Ends now;
    {
        std::lock_guard lock(mutex_);
        // operator[] starts a new text at zero counts. The snapshot taken under the lock is what
        // the store records once the lock is released.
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
        // Forgetting a text drops it from the suspects, then ends its run of counted ends.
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
    // The store is touched only when an entry existed in memory.
    if (had && store) store->forgetTextEnds(tempChatId);
}

void HubCuts::noteFailure(const std::string& tempChatId, Failure failure) {
    std::lock_guard lock(mutex_);
    // A later failure of the same text replaces the earlier one.
    failures_[tempChatId] = std::move(failure);
}

std::optional<HubCuts::Failure> HubCuts::failure(const std::string& tempChatId) const {
    std::lock_guard lock(mutex_);
    const auto found = failures_.find(tempChatId);
    if (found == failures_.end()) return std::nullopt;
    return found->second;
}

void HubCuts::forgetFailure(DatabaseChat* store, const std::string& tempChatId) {
    bool had = false;
    {
        std::lock_guard lock(mutex_);
        had = failures_.erase(tempChatId) > 0;
    }
    if (had && store) store->forgetTextFailure(tempChatId);
}

void HubCuts::suspect(const std::vector<std::string>& tempChatIds) {
    std::lock_guard lock(mutex_);
    suspects_.insert(tempChatIds.begin(), tempChatIds.end());
}

void HubCuts::keepSuspectsAmong(const std::vector<NewChatMessage>& queued) {
    std::lock_guard lock(mutex_);
    if (suspects_.empty()) return;
    // Suspects no longer queued are dropped, so oneAtATime turns false once every suspect has left
    // the queue.
    std::set<std::string> kept;
    for (const auto& message : queued)
        if (message.tempChatId && suspects_.contains(*message.tempChatId)) kept.insert(*message.tempChatId);
    suspects_ = std::move(kept);
}

bool HubCuts::oneAtATime() const {
    std::lock_guard lock(mutex_);
    // Texts go one at a time while any suspect remains.
    return !suspects_.empty();
}

} // namespace zorvane
