#pragma once

#include "platform/runloop/ManualExecutor.h"

#include <memory>

namespace zorvane {

// Makes every worker queue run on a `ManualExecutor` for the lifetime of the object (tests), then puts
// the previous executor back.
class ScopedManualExecutor {
  public:
    ScopedManualExecutor();
    ~ScopedManualExecutor();
    ScopedManualExecutor(const ScopedManualExecutor&) = delete;
    ScopedManualExecutor& operator=(const ScopedManualExecutor&) = delete;

    ManualExecutor& executor() { return *executor_; }
    std::size_t pendingCount() const { return executor_->pendingCount(); }
    bool runNext() { return executor_->runNext(); }
    std::size_t runAll(std::size_t limit = 100000) { return executor_->runAll(limit); }

  private:
    std::shared_ptr<ManualExecutor> executor_;
    std::shared_ptr<Executor> previous_;
};

} // namespace zorvane
