#pragma once

#include "platform/runloop/Executor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace zorvane {

// Picture decodes take turns by the memory they need: those running together need no more than the budget,
// and one needing more than the whole budget runs when nothing else does. No more run at once than there
// are decode threads, so that a started decode runs at once and one waiting can still be given up. Waiting
// decodes start in the order they came, save that one that fits may pass one that does not, once: after that
// those behind it wait until it has started, so that its wait is bounded however many small ones come. A
// decode nobody wants any more is dropped before it starts. Queuing and starting belong to the main loop; a
// turn may be given back from any thread.
class DecodeBudget {
  public:
    // Held while a decode runs; the memory goes back to the budget when the last copy goes, also when the
    // job holding it is dropped unrun, so that the decodes behind it are never held for good.
    class Turn {
      public:
        explicit Turn(std::uint64_t bytes);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        std::uint64_t bytes_;
    };
    using Start = std::function<void(std::shared_ptr<Turn>)>;

    static DecodeBudget& shared();

    // 80 MiB unless set: a phone photo decodes with small pictures beside it, not with another photo.
    static constexpr std::uint64_t defaultBudgetBytes = 80ull * 1024 * 1024;
    std::uint64_t budgetBytes() const;
    void setBudgetBytes(std::uint64_t bytes);

    // Starts `start` with its turn now or once `bytes` fit. Before it starts, `wanted` is asked; when it
    // says no, `givenUp` runs instead and the decode leaves the queue.
    void enqueue(std::uint64_t bytes, Start start, std::function<bool()> wanted,
                 std::function<void()> givenUp);
    // Asks every waiting decode whether it is still wanted, drops those that are not and starts what fits.
    void startWaiting();

    std::size_t waitingCount() const;
    std::size_t runningCount() const;
    std::uint64_t bytesInUse() const;

  private:
    struct Waiting {
        std::uint64_t bytes = 0;
        Start start;
        std::function<bool()> wanted;
        std::function<void()> givenUp;
        bool passed = false; // a later one started before it
    };
    void giveBack(std::uint64_t bytes);

    mutable std::mutex mutex_;
    std::uint64_t budget_ = defaultBudgetBytes;
    const std::size_t mostRunning_ = Executor::decodeThreads;
    std::uint64_t inUse_ = 0;
    std::size_t running_ = 0;
    std::list<Waiting> waiting_; // main loop only
};

} // namespace zorvane
