#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace zorvane::chatserver {

// How the server listens and what it tolerates from one peer. The defaults suit the demo and the
// integration tests; tests that probe a limit lower it instead of sending megabytes.
struct ServerConfig {
    // Only loopback addresses are accepted: the server is a local stand-in, never a public one.
    std::string host = "127.0.0.1";
    // Uploads travel as base64 inside one JSON body, so the body limit is the upload limit.
    std::size_t bodyLimit = 16 * 1024 * 1024;
    std::size_t headerLimit = 8 * 1024;
    std::size_t maxConnections = 64;
    // A connection that sends nothing (or takes longer for one request) for this long is dropped.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
    // All uploaded files together stay in memory, so their total is bounded.
    std::size_t maxStoredFileBytes = 64 * 1024 * 1024;
};

} // namespace zorvane::chatserver
