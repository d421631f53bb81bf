#pragma once

#include "platform/runloop/Executor.h"

#include <boost/asio/thread_pool.hpp>

#include <cstddef>

namespace zorvane {

// Worker threads for blocking work (transfers, file reads, image and audio coding).
class ThreadPoolExecutor final : public Executor {
  public:
    explicit ThreadPoolExecutor(std::size_t threads);
    // Waits for the jobs already running; jobs not yet started are dropped.
    ~ThreadPoolExecutor() override;

    void execute(std::function<void()> job) override;

  private:
    boost::asio::thread_pool pool_;
};

} // namespace zorvane
