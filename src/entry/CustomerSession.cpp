#include "entry/CustomerSession.h"

#include <mutex>
#include <utility>

namespace zorvane {
namespace {

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CustomerSession>& currentSession() {
    static std::shared_ptr<CustomerSession> session = std::make_shared<CustomerSession>();
    return session;
}

} // namespace

std::shared_ptr<CustomerSession> CustomerSession::current() {
    std::lock_guard lock(currentMutex());
    return currentSession();
}

void CustomerSession::endCurrent() {
    std::shared_ptr<CustomerSession> ended;
    {
        std::lock_guard lock(currentMutex());
        ended = std::exchange(currentSession(), std::make_shared<CustomerSession>());
    }
    // Waits for a write of the old session that is under way: the store is removed only after it.
    std::unique_lock lock(ended->mutex_);
    ended->ended_ = true;
}

bool CustomerSession::hasEnded() const {
    std::shared_lock lock(mutex_);
    return ended_;
}

bool CustomerSession::whileCurrent(const std::function<void()>& work) const {
    std::shared_lock lock(mutex_);
    if (ended_) return false;
    work();
    return true;
}

} // namespace zorvane
