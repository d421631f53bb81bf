#include "platform/runloop/ThreadPoolExecutor.h"

#include <boost/asio/post.hpp>

namespace zorvane {

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threads) : pool_(threads) {}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    pool_.stop();
    pool_.join();
}

void ThreadPoolExecutor::execute(std::function<void()> job) {
    boost::asio::post(pool_, [job = std::move(job)] {
        // The pool makes its threads itself: each lowers itself before its first job.
        thread_local const bool lowered = (yieldToMainLoop(), true);
        (void)lowered;
        job();
    });
}

} // namespace zorvane
