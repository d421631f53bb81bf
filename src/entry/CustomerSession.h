#pragma once

#include "platform/foundation/ObserverToken.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace zorvane {

// The signed-in customer's session, from the first use of the widget (or the last log-out) to the next
// log-out. Work begun for a customer (an upload, a row written by a worker, a reply that comes later) holds
// the session it began in and writes or sends nothing once that session has ended: a customer who logged out
// never reaches the next customer's store or connection.
class CustomerSession : public std::enable_shared_from_this<CustomerSession> {
  public:
    // The session under way now.
    static std::shared_ptr<CustomerSession> current();
    // The session the work running on this thread began in: the one whose `whileCurrent` runs it or that a
    // `Working` names, else the one under way now (work of the main loop, the thread that ends sessions).
    // What work keeps for its customer goes to this one, never to a session that began after it.
    static std::shared_ptr<CustomerSession> ofThisWork();
    // Log-out: the current session ends and a new one begins. Work of the old session that is writing now
    // finishes first, before the new one is current; everything it would do after is dropped, and so is work
    // that would begin once the end has begun: the end waits only for what is under way.
    static void endCurrent();

    // Never waits: work of the session may ask it anywhere, its end still waiting for that work.
    bool hasEnded() const;
    // Runs `work` while the session is still under way, keeping its end waiting meanwhile; false, and `work`
    // not run, once its end has begun. `work` must not end the session itself, nor wait for another thread that
    // does. Called again inside `work` (on its thread), it runs the inner work at once: the end cannot come in
    // between. The session is the one of this work (`ofThisWork`) while `work` runs.
    bool whileCurrent(const std::function<void()>& work) const;

    // Names `session` as the one of the work this thread does while it lives.
    class Working {
      public:
        explicit Working(std::shared_ptr<CustomerSession> session);
        ~Working();
        Working(const Working&) = delete;
        Working& operator=(const Working&) = delete;

      private:
        std::shared_ptr<CustomerSession> outer_;
    };

    // Runs `handler` once the session has ended, on the thread that ends it (the main loop's: log-out is one
    // of the host's operations), unless the token was dropped before the end began: what is still open for
    // the customer (a chat screen) stops before anything of the next customer's is made. At once when the
    // session has ended already.
    [[nodiscard]] ObserverToken whenEnded(std::function<void()> handler);

    // What this session holds of type T in memory for its customer (what the store could not keep, ratings
    // said not sent): made by `make` on first use, one for the session's whole life, and let go when it ends,
    // so that nothing of it reaches the next customer. Once the session has ended, a new empty one that
    // nothing keeps.
    template <class T, class Make> std::shared_ptr<T> held(Make make) {
        std::lock_guard lock(heldMutex_);
        if (heldEnded_) return make();
        auto& slot = held_[std::type_index(typeid(T))];
        if (!slot) slot = make();
        return std::static_pointer_cast<T>(slot);
    }
    template <class T> std::shared_ptr<T> held() {
        return held<T>([] { return std::make_shared<T>(); });
    }

  private:
    std::mutex heldMutex_;
    bool heldEnded_ = false;
    std::map<std::type_index, std::shared_ptr<void>> held_;

    // The work under way and the end that waits for it. No lock is held while work runs, so a thread never
    // takes one twice, however its work nests.
    mutable std::mutex workMutex_;
    mutable std::condition_variable workDone_;
    mutable int working_ = 0;
    bool ending_ = false;
    std::atomic<bool> ended_ = false;
    std::mutex handlersMutex_;
    std::uint64_t nextHandler_ = 0;
    std::map<std::uint64_t, std::function<void()>> endHandlers_;
};

} // namespace zorvane
