#pragma once

#include "platform/runloop/MainLoop.h"
#include "platform/runloop/ManualClock.h"

#include <memory>

namespace zorvane {

// Installs a fresh shared main loop on a manual clock for the lifetime of the object and puts the
// previous loop back afterwards (tests). The constructing thread is the loop's main thread.
class ScopedManualMainLoop {
  public:
    explicit ScopedManualMainLoop(Date start = ManualClock::defaultStart);
    ~ScopedManualMainLoop();
    ScopedManualMainLoop(const ScopedManualMainLoop&) = delete;
    ScopedManualMainLoop& operator=(const ScopedManualMainLoop&) = delete;

    ManualClock& clock() { return *clock_; }
    MainLoop& loop() { return *loop_; }

    // Moves time forward, firing everything that falls due on the way.
    void advance(double seconds) { clock_->advance(seconds); }
    std::size_t runUntilIdle() { return loop_->runUntilIdle(); }

  private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<MainLoop> loop_;
    std::shared_ptr<MainLoop> previous_;
};

} // namespace zorvane
