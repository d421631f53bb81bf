#pragma once

#include "platform/net/BodyFilter.h"
#include "platform/net/TransferLimits.h"
#include "platform/net/URLRequest.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace zorvane {

// What a transport is asked to send.
struct TransportRequest {
    URLRequest request;
    TransferLimits limits;
    // When set, the body is written to this (existing, empty) file instead of memory.
    std::optional<std::filesystem::path> downloadTo;
    // When set, the body goes through this instead of into memory whole (see BodyFilter).
    std::shared_ptr<BodyFilter> bodyFilter;
};

} // namespace zorvane
