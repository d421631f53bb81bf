#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace zorvane {

// Where worker queues run their jobs: a thread pool in the widget, a `ManualExecutor` under test.
class Executor {
  public:
    virtual ~Executor() = default;
    // Runs `job` some time later, possibly on another thread. Safe from any thread.
    virtual void execute(std::function<void()> job) = 0;

    // The executor behind every worker queue, looked up for each job; a shared thread pool by default.
    static Executor& workers();
    // Threads of their own for picture decodes. The allocator keeps what a thread frees for that thread's
    // next requests, so a decode's small buffers stay with the thread that ran it: on the shared pool every
    // worker would keep some, where these few threads reuse what their last decode freed. Its large buffers
    // go back to the system as they are freed, from the first decode on. The installed workers instead, when
    // tests replaced them.
    static Executor& decodes();
    static constexpr std::size_t decodeThreads = 2;
    // Replaces the worker executor and returns the previous one (tests); null restores the thread pool.
    static std::shared_ptr<Executor> installWorkers(std::shared_ptr<Executor> executor);
};

// Makes the calling thread yield to the main loop: it runs below the loop's priority and does not take the
// processor from it on waking. For threads that do background work (workers, transfers), so that encoding
// or sending a large file slows down rather than holding up the screen when processors are scarce.
void yieldToMainLoop();

} // namespace zorvane
