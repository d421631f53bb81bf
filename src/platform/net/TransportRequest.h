#pragma once

#include "platform/net/BodyFilter.h"
#include "platform/net/TransferLimits.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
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
    // With `downloadTo`: once the file cannot be opened or written (a full disk), the body goes on in memory,
    // what was written read back, while it stays within this many bytes; past them, or with 0, the transfer
    // fails as a file not written.
    std::uint64_t memoryWhenUnwritten = 0;
};

} // namespace zorvane
