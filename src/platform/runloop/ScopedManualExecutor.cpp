/*
 * Installs a fresh ManualExecutor as the worker executor on construction and restores the one it
 * replaced on destruction.
 */
#include "platform/runloop/ScopedManualExecutor.h"

namespace zorvane {

ScopedManualExecutor::ScopedManualExecutor()
    : executor_(std::make_shared<ManualExecutor>()), previous_(Executor::installWorkers(executor_)) {}

ScopedManualExecutor::~ScopedManualExecutor() {
    Executor::installWorkers(std::move(previous_));
}

} // namespace zorvane
