/*
 * Keeps a registry of observers, each with a name filter, a sender filter and a handler, bound
 * either to a weak owner or to a token. `post` first drops observers whose owners have expired. It
 * then copies the matching observers under the lock and calls their handlers after releasing it.
 * An observer removed since that copy is skipped through its atomic flag. The registry is held
 * through a shared pointer so that tokens can reference it weakly. Every removal goes through
 * `removeIf`, which sets the flag before erasing the entry.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zorvane {

namespace {

// `hasOwner` separates owner-bound from token-bound observers, because a token observer's empty
// weak pointer would otherwise look like an owner that has expired.
struct Observer {
    std::uint64_t id = 0;
    bool hasOwner = false;
    NotificationCenter::Owner owner;
    std::string name;
    const void* object = nullptr;
    NotificationCenter::Handler handler;
    // Set under the registry's lock when unregistered, read by a delivery already under way.
    std::atomic<bool> removed{false};
};

// Same owner, even after it expired: weak pointers compare by their control block.
bool sameOwner(const NotificationCenter::Owner& a, const NotificationCenter::Owner& b) {
    // Two weak pointers have the same owner when neither orders before the other. Comparing the
    // results of `lock()` would fail for owners that have already expired.
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

// Shared with the tokens, which unregister through a weak reference so that one outliving its center
// does nothing.
struct NotificationCenter::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    // Ids start at 1 and only grow, so a token's id is never given to a later observer.
    std::uint64_t nextId = 1;

    std::uint64_t add(std::shared_ptr<Observer> observer) {
        std::lock_guard lock(mutex);
        observer->id = nextId++;
        observers.push_back(std::move(observer));
        // `observer` has been moved into the vector, so the id is read back from the last element.
        return observers.back()->id;
    }

    template <class Predicate> void removeIf(Predicate predicate) {
        std::lock_guard lock(mutex);
        std::erase_if(observers, [&](const std::shared_ptr<Observer>& observer) {
            if (!predicate(*observer)) return false;
            // A delivery on another thread may hold a copy of this shared pointer; the flag set
            // here tells it to skip the observer after the entry is erased.
            observer->removed = true;
            return true;
        });
    }
};

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) {}

// Setting the removed flags on everything lets any delivery still running skip those observers.
// The registry itself dies with the center, so tokens that outlive it do nothing.
NotificationCenter::~NotificationCenter() { removeAllObservers(); }

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::resetDefaultCenter() { defaultCenter().removeAllObservers(); }

void NotificationCenter::addObserver(Owner owner, std::string name, const void* object, Handler handler) {
    auto observer = std::make_shared<Observer>();
    observer->hasOwner = true;
    observer->owner = std::move(owner);
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    registry_->add(std::move(observer));
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object, Handler handler) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    const std::uint64_t id = registry_->add(std::move(observer));
    // The token holds only the id and a weak reference, so it never keeps the registry alive.
    return ObserverToken([registry = std::weak_ptr<Registry>(registry_), id] {
        if (auto alive = registry.lock()) alive->removeIf([id](const Observer& o) { return o.id == id; });
    });
}

void NotificationCenter::removeObserver(const Owner& owner) {
    registry_->removeIf([&](const Observer& o) { return o.hasOwner && sameOwner(o.owner, owner); });
}

void NotificationCenter::removeObserver(const Owner& owner, std::string_view name, const void* object) {
    registry_->removeIf([&](const Observer& o) {
        // An empty name or a null object acts as a wildcard, so `removeObserver(owner, "",
        // nullptr)` removes the same observers as the owner-only overload.
        return o.hasOwner && sameOwner(o.owner, owner) && (name.empty() || o.name == name) &&
               (object == nullptr || o.object == object);
    });
}

void NotificationCenter::removeAllObservers() {
    registry_->removeIf([](const Observer&) { return true; });
}

void NotificationCenter::post(const Notification& notification) {
    // Expired owners are dropped here rather than on a timer: posting is when they would cost anything.
    registry_->removeIf([](const Observer& o) { return o.hasOwner && o.owner.expired(); });
    std::vector<std::shared_ptr<Observer>> snapshot;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& observer : registry_->observers) {
            if (!observer->name.empty() && observer->name != notification.name) continue;
            // The sender filter compares addresses. A sender without an identity has a null
            // address, so it never matches an observer with a non-null filter.
            if (observer->object && observer->object != notification.object.identity()) continue;
            snapshot.push_back(observer);
        }
    }
    for (const auto& observer : snapshot) {
        if (observer->removed) continue;
        std::shared_ptr<const void> owner; // keeps the owner alive while its handler runs
        if (observer->hasOwner) {
            // The owner can expire between the pruning step and this point. Locking it either
            // skips the observer or keeps the owner alive through the call.
            owner = observer->owner.lock();
            if (!owner) continue;
        }
        observer->handler(notification);
    }
}

void NotificationCenter::post(std::string name, NotificationObject object, std::optional<UserInfo> userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

} // namespace zorvane
