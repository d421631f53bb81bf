#include "platform/runloop/Executor.h"

#include "platform/runloop/ThreadPoolExecutor.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace zorvane {

namespace {

std::mutex& workersMutex() {
    static std::mutex mutex;
    return mutex;
}

// The default pool lives as long as the process, so a job still running on it after a test swapped
// executors never outlives its pool.
Executor& defaultPool() {
    static ThreadPoolExecutor pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

std::shared_ptr<Executor>& installed() {
    static std::shared_ptr<Executor> executor;
    return executor;
}

} // namespace

Executor& Executor::workers() {
    std::lock_guard lock(workersMutex());
    if (auto& executor = installed()) return *executor;
    return defaultPool();
}

std::shared_ptr<Executor> Executor::installWorkers(std::shared_ptr<Executor> executor) {
    std::lock_guard lock(workersMutex());
    return std::exchange(installed(), std::move(executor));
}

} // namespace zorvane
