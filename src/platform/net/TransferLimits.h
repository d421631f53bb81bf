#pragma once

#include <cstdint>

namespace zorvane {

// Bounds on one transfer, so a slow or hostile server cannot hold a request or fill memory or disk.
struct TransferLimits {
    double connectTimeout = 15.0;
    // Whole transfer, redirects included, for requests that set a time limit of their own; 0 sets none.
    double timeout = 60.0;
    // A transfer that stays below `stallBytesPerSecond` for `stallSeconds` (whole seconds) fails. This, not a
    // total time, bounds file transfers: a large file on a slow link may take as long as it keeps moving.
    long stallBytesPerSecond = 1024;
    long stallSeconds = 30;
    // Reply bodies and downloads; passing it fails the request.
    std::uint64_t maximumBodySize = 50ull * 1024 * 1024;
    long maximumRedirects = 5;
};

} // namespace zorvane
