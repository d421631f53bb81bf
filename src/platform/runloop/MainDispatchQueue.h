#pragma once

#include "platform/runloop/DispatchQueue.h"

namespace zorvane {

// The main queue: work goes to the shared main loop as it is when the work is submitted.
class MainDispatchQueue final : public DispatchQueue {
  public:
    MainDispatchQueue();

    void async(Work work) override;
    // Straight onto the loop's deadline queue, so it keeps its order among other delayed main-loop work.
    void asyncAfter(double seconds, Work work) override;
    // On the main thread runs `work` at once (waiting for itself would never end); from another thread
    // posts it and waits until the main loop has run it.
    void sync(const Work& work) override;
};

} // namespace zorvane
