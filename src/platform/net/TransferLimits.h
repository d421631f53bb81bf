#pragma once

#include <cstdint>

namespace zorvane {

// Bounds on one transfer, so a slow or hostile server cannot hold a request or fill memory or disk.
struct TransferLimits {
    double connectTimeout = 15.0;
    // Whole transfer, redirects included.
    double timeout = 60.0;
    // Reply bodies and downloads; passing it fails the request.
    std::uint64_t maximumBodySize = 50ull * 1024 * 1024;
    long maximumRedirects = 5;
};

} // namespace zorvane
