#include "entry/CustomerSession.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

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

// The sessions whose work this thread runs inside `whileCurrent`, innermost last: their ends wait for it.
thread_local std::vector<const CustomerSession*> sessionsWorkedFor;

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
        // No work begins meanwhile, so a stream of writes cannot keep the log-out waiting.
        std::unique_lock lock(ended->workMutex_);
        ended->ending_ = true;
        ended->workDone_.wait(lock, [&] { return ended->working_ == 0; });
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

bool CustomerSession::hasEnded() const { return ended_; }

bool CustomerSession::whileCurrent(const std::function<void()>& work) const {
    const auto self = std::const_pointer_cast<CustomerSession>(shared_from_this());
    // Inside work of this session already: its end waits for the outer work, which holds it off for this too.
    if (std::ranges::find(sessionsWorkedFor, this) != sessionsWorkedFor.end()) {
        const Working working(self);
        work();
        return true;
    }
    {
        std::lock_guard lock(workMutex_);
        if (ending_) return false;
        ++working_;
    }
    struct UnderWay {
        const CustomerSession& session;
        explicit UnderWay(const CustomerSession& s) : session(s) { sessionsWorkedFor.push_back(&s); }
        ~UnderWay() {
            sessionsWorkedFor.pop_back();
            std::lock_guard lock(session.workMutex_);
            if (--session.working_ == 0) session.workDone_.notify_all();
        }
    } underWay(*this);
    const Working working(self);
    work();
    return true;
}

} // namespace zorvane
