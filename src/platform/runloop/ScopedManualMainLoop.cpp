#include "platform/runloop/ScopedManualMainLoop.h"

namespace zorvane {

ScopedManualMainLoop::ScopedManualMainLoop(Date start)
    : clock_(std::make_shared<ManualClock>(start)), loop_(std::make_shared<MainLoop>(clock_)),
      previous_(MainLoop::install(loop_)) {}

ScopedManualMainLoop::~ScopedManualMainLoop() {
    // Closed while still the shared loop, so that what its dropped work posts as it goes is dropped too
    // instead of reaching the loop put back.
    loop_->close();
    MainLoop::install(std::move(previous_));
}

} // namespace zorvane
