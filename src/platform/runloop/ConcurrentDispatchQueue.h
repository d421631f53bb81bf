#pragma once

#include "platform/runloop/DispatchQueue.h"

namespace zorvane {

// Jobs go straight to the worker executor and may run at the same time; `sync` runs on the caller's thread.
class ConcurrentDispatchQueue final : public DispatchQueue {
  public:
    ConcurrentDispatchQueue(std::string label, Qos qos);

    void async(Work work) override;
    void sync(const Work& work) override;
};

} // namespace zorvane
