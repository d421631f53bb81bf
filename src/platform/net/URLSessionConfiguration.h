#pragma once

#include "platform/net/TransferLimits.h"

#include <filesystem>

namespace zorvane {

struct URLSessionConfiguration {
    TransferLimits limits;
    // Where downloads land; the system's temporary directory when empty.
    std::filesystem::path temporaryDirectory;
};

} // namespace zorvane
