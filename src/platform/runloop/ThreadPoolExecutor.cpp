#include "platform/runloop/ThreadPoolExecutor.h"

#include <boost/asio/post.hpp>

namespace zorvane {

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threads) : pool_(threads) {}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    pool_.stop();
    pool_.join();
}

void ThreadPoolExecutor::execute(std::function<void()> job) {
    boost::asio::post(pool_, std::move(job));
}

} // namespace zorvane
