#pragma once

#include <cstddef>
#include <string>

namespace zorvane::chatserver {

// What the server knows of an uploaded file, served back under its stored name. Its bytes are not held
// here: they stay where they were kept (the state file, or memory for a state without one) and are read
// when the file is served.
struct StoredFile {
    // Made by the server; never derived from the client's file name beyond a checked extension.
    std::string storedName;
    std::string contentType;
    // The name the client gave, kept only as data to report back.
    std::string originalName;
    std::size_t length = 0;
};

} // namespace zorvane::chatserver
