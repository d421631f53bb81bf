#pragma once

#include "platform/runloop/Clock.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/ScheduledWork.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace zorvane {

// The host's main loop. Everything the widget observes (REST and hub callbacks, timers, animations)
// runs here, so widget state needs no locks. Posting is safe from any thread; running, advancing and
// sleeping belong to the loop's own thread.
//
// Delayed work is kept in our own deadline queue on the clock's uptime rather than in Asio timers, so a
// manual clock can fire it in order without any real waiting; with a real clock one Asio timer wakes
// the loop for the earliest deadline.
class MainLoop : private ManualClock::Driver {
  public:
    using Work = std::function<void()>;

    // Deadlines within this of the clock count as due, so time moved in steps of 0.1 s reaches a
    // deadline computed as 1.0 s.
    static constexpr double dueTolerance = 1e-9;

    // The thread that constructs the loop is its main thread until `run()` is called elsewhere.
    explicit MainLoop(std::shared_ptr<Clock> clock = nullptr);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The shared loop, made on first use with the system clock.
    static MainLoop& shared();
    // The same, held: for posting from a worker while a test may swap or tear the loop down.
    static std::shared_ptr<MainLoop> sharedHeld();
    // Makes `loop` the shared loop and returns the previous one (tests); null drops the current loop
    // so that the next `shared()` makes a fresh real one.
    static std::shared_ptr<MainLoop> install(std::shared_ptr<MainLoop> loop);

    // Runs `work` on the loop after everything posted before it (FIFO). Does nothing once the loop is closed:
    // the work is dropped at once.
    void post(Work work);
    // Runs `work` once `seconds` have passed on the clock; equal deadlines keep the order of scheduling.
    ScheduledWork postAfter(double seconds, Work work);
    // Runs `work` when the clock's uptime reaches `uptime` (lets repeating work keep a drift-free cadence).
    ScheduledWork postAtUptime(double uptime, Work work);

    bool isMainThread() const;
    // Whether the calling thread is the shared loop's, without making a loop when there is none (then false).
    static bool isSharedLoopThread();

    // Runs until `stop()`, waiting for work and deadlines.
    void run();
    // Runs everything ready now — posted work and delayed work already due, including what those
    // schedule for now — and returns how many handlers ran. It never waits.
    std::size_t runUntilIdle();
    // Runs the loop, waiting at most `realSeconds` of real time, until `done()` holds; for waits on
    // sockets or worker threads. Returns whether `done()` held.
    bool runUntil(const std::function<bool()>& done, double realSeconds);
    // Makes `run()` return; safe from any thread.
    void stop();
    // Blocks the loop's thread; nothing else runs meanwhile. Under a manual clock only time moves.
    void sleepFor(double seconds);

    Clock& clock() const { return *clock_; }
    // For sockets and other Asio objects whose completions must arrive on the main loop.
    boost::asio::io_context& context() { return io_; }
    // Delayed work not yet run (cancelled entries included until their deadline passes).
    std::size_t delayedCount() const;

    // Ends the loop's work for good, from its own thread: what is queued or delayed is dropped without
    // running, and whatever is posted from then on (by the dropped work's captures as they go, or by workers
    // still running) is dropped as well. The destructor closes the loop; a loop closed while it is still the
    // shared one drops the posts that reach it through the shared loop too.
    void close();
    bool isClosed() const;

  private:
    using Key = std::pair<double, std::uint64_t>; // deadline, order of scheduling

    void advanceTo(ManualClock& clock, double targetUptime) override;
    std::optional<double> earliestDeadline() const;
    // Takes the earliest delayed entry if it is due and runs it; true when an entry was taken.
    bool fireOneDue();
    void runOnePosted();
    void armWakeTimer();
    void restartIfStopped();

    std::shared_ptr<Clock> clock_;
    ManualClock* manual_ = nullptr;
    boost::asio::io_context io_;
    boost::asio::steady_timer wakeTimer_;
    bool wakeArmed_ = false;
    double wakeDeadline_ = 0;
    std::atomic<std::thread::id> owner_;

    mutable std::mutex mutex_;
    std::map<Key, std::shared_ptr<ScheduledWork::State>> delayed_;
    std::uint64_t nextOrder_ = 0;
    // Posted work waits here, one token per entry in the context, so that closing can drop it while the
    // context still stands and nothing more can reach it.
    std::deque<Work> posted_;
    bool closed_ = false;
};

} // namespace zorvane
