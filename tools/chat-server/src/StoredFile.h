#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::chatserver {

// An uploaded file kept in memory and served back under its stored name.
struct StoredFile {
    // Made by the server; never derived from the client's file name beyond a checked extension.
    std::string storedName;
    std::string contentType;
    // The name the client gave, kept only as data to report back.
    std::string originalName;
    std::vector<std::uint8_t> bytes;
};

} // namespace zorvane::chatserver
