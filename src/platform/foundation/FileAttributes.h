#pragma once

#include <cstdint>
#include <optional>

namespace zorvane {

// What the widget asks of a file on disk.
struct FileAttributes {
    // Bytes in a regular file; none for a directory or anything else.
    std::optional<std::uint64_t> size;
    bool isDirectory = false;
};

} // namespace zorvane
