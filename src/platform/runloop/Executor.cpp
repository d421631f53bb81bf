#include "platform/runloop/Executor.h"

#include "platform/runloop/ThreadPoolExecutor.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

namespace zorvane {

namespace {

// How far below the main loop background threads run: enough that the loop wins a contended processor.
constexpr int backgroundNiceStep = 5;

// Never destroyed: jobs dropped by the pool while the process exits may still look the executor up.
std::mutex& workersMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// The default pool lives as long as the process, so a job still running on it after a test swapped
// executors never outlives its pool.
Executor& defaultPool() {
    static ThreadPoolExecutor pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

// Large blocks are mapped on their own, and unmapped as they are freed. glibc raises the size from which it
// maps a block to that of any mapped block freed (up to 32 MiB), after which a decode's large buffers (its
// file, its text, a plane of coefficients, its picture) stay in its thread's arena when freed, beside the
// decodes that come next. Held at glibc's own starting size, each goes back as its decode frees it, without a
// pass over the heaps that would hold every other thread's allocations (the main loop's) up meanwhile.
void handLargeBlocksBackAsFreed() {
#ifdef __GLIBC__
    (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

Executor& decodeThreadPool() {
    [[maybe_unused]] static const bool handedBack = (handLargeBlocksBackAsFreed(), true);
    static ThreadPoolExecutor threads(Executor::decodeThreads);
    return threads;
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

Executor& Executor::decodes() {
    std::lock_guard lock(workersMutex());
    if (auto& executor = installed()) return *executor;
    return decodeThreadPool();
}

std::shared_ptr<Executor> Executor::installWorkers(std::shared_ptr<Executor> executor) {
    std::lock_guard lock(workersMutex());
    return std::exchange(installed(), std::move(executor));
}

void yieldToMainLoop() {
    // Per thread on Linux: the thread's own id names it. A thread may always lower its own priority.
    const auto self = static_cast<id_t>(::gettid());
    sched_param none{};
    (void)::sched_setscheduler(0, SCHED_BATCH, &none);
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, std::min(nice + backgroundNiceStep, 19));
}

} // namespace zorvane
