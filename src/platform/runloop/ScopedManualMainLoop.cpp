#include "platform/runloop/ScopedManualMainLoop.h"

namespace zorvane {

ScopedManualMainLoop::ScopedManualMainLoop(Date start)
    : clock_(std::make_shared<ManualClock>(start)), loop_(std::make_shared<MainLoop>(clock_)),
      previous_(MainLoop::install(loop_)) {}

ScopedManualMainLoop::~ScopedManualMainLoop() {
    MainLoop::install(std::move(previous_));
}

} // namespace zorvane
