#pragma once

#include "platform/net/TransferLimits.h"

#include <filesystem>

namespace zorvane {

struct URLSessionConfiguration {
    // Files may be large and links slow: no total time limit (the stall rule applies) and a generous size.
    TransferLimits limits{.timeout = 0, .maximumBodySize = 512ull * 1024 * 1024};
    // Where downloads land; the system's temporary directory when empty.
    std::filesystem::path temporaryDirectory;
};

} // namespace zorvane
