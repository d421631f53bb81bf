#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::chatserver {

// The bytes of one stored file, read a piece at a time while it is sent, so that serving a file never
// holds it whole. Used by one thread at a time.
class FileSource {
  public:
    virtual ~FileSource() = default;
    virtual std::size_t size() const = 0;
    // Up to into.size() bytes from `offset` on; how many were read (0 only at the end).
    virtual Result<std::size_t> read(std::size_t offset, std::span<std::uint8_t> into) = 0;
};

} // namespace zorvane::chatserver
