#pragma once

#include "platform/net/TransferLimits.h"
#include "platform/net/URLRequest.h"

#include <filesystem>
#include <optional>

namespace zorvane {

// What a transport is asked to send.
struct TransportRequest {
    URLRequest request;
    TransferLimits limits;
    // When set, the body is written to this (existing, empty) file instead of memory.
    std::optional<std::filesystem::path> downloadTo;
};

} // namespace zorvane
