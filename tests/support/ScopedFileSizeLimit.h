#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace zorvane::testing {

// While one lives, no file of the process grows past `bytes`: a write beyond fails with EFBIG, as a write to
// a full disk fails with ENOSPC, instead of raising SIGXFSZ. It holds for every thread and every file of the
// process, so a test keeps the window short and writes nothing else meanwhile.
class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(std::size_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previousLimit_);
        rlimit limited = previousLimit_;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  private:
    rlimit previousLimit_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace zorvane::testing
