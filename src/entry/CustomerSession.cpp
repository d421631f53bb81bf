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

// The session named by the work this thread runs, if any.
thread_local std::shared_ptr<CustomerSession> sessionOfThisWork;

} // namespace

std::shared_ptr<CustomerSession> CustomerSession::current() {
    std::lock_guard lock(currentMutex());
    return currentSession();
}

std::shared_ptr<CustomerSession> CustomerSession::ofThisWork() {
    if (sessionOfThisWork) return sessionOfThisWork;
    return current();
}

CustomerSession::Working::Working(std::shared_ptr<CustomerSession> session)
    : outer_(std::exchange(sessionOfThisWork, std::move(session))) {}

CustomerSession::Working::~Working() { sessionOfThisWork = std::move(outer_); }

void CustomerSession::endCurrent() {
    const auto ended = current();
    {
        // Waits for a write of the old session that is under way: the store is removed only after it, and
        // what it keeps for its customer lands in this session's holders, the next one being not yet current.
        std::unique_lock lock(ended->mutex_);
        ended->ended_ = true;
    }
    {
        std::lock_guard lock(currentMutex());
        if (currentSession() == ended) currentSession() = std::make_shared<CustomerSession>();
    }
    std::map<std::uint64_t, std::function<void()>> handlers;
    {
        std::lock_guard lock(ended->handlersMutex_);
        handlers = std::exchange(ended->endHandlers_, {});
    }
    for (auto& [key, handler] : handlers) handler();
    // What memory held for the customer goes with the files; work still holding one of these lets go of it.
    std::map<std::type_index, std::shared_ptr<void>> held;
    {
        std::lock_guard lock(ended->heldMutex_);
        ended->heldEnded_ = true;
        held = std::exchange(ended->held_, {});
    }
}

ObserverToken CustomerSession::whenEnded(std::function<void()> handler) {
    if (!handler) return {};
    std::uint64_t key = 0;
    bool ended = false;
    {
        // The end takes the handlers after it has marked the session ended: one registered before sees
        // it run, one registered after sees the session ended.
        std::lock_guard lock(handlersMutex_);
        ended = hasEnded();
        if (!ended) {
            key = nextHandler_++;
            endHandlers_.emplace(key, std::move(handler));
        }
    }
    if (ended) {
        handler();
        return {};
    }
    return ObserverToken([weak = weak_from_this(), key] {
        if (auto session = weak.lock()) {
            std::lock_guard lock(session->handlersMutex_);
            session->endHandlers_.erase(key);
        }
    });
}

bool CustomerSession::hasEnded() const {
    std::shared_lock lock(mutex_);
    return ended_;
}

bool CustomerSession::whileCurrent(const std::function<void()>& work) const {
    std::shared_lock lock(mutex_);
    if (ended_) return false;
    const Working working(std::const_pointer_cast<CustomerSession>(shared_from_this()));
    work();
    return true;
}

} // namespace zorvane
