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

    // --- the hub "chatHub" ---
    // The server pings every connection this often, and closes one that sent nothing for the time-out.
    std::chrono::milliseconds hubKeepAliveInterval = std::chrono::seconds(15);
    std::chrono::milliseconds hubClientTimeout = std::chrono::seconds(30);
    // From the WebSocket upgrade to the client's handshake record.
    std::chrono::milliseconds hubHandshakeTimeout = std::chrono::seconds(15);
    // The largest hub message (one record) a client may send; a larger one closes its connection.
    std::size_t hubMaxMessageBytes = 1024 * 1024;
    // Records waiting to be written to one connection; a client that stops reading is dropped past it.
    std::size_t hubMaxQueuedRecords = 4096;
    // Negotiated connections not yet opened, and how long a connection token stays good.
    std::size_t hubMaxPendingNegotiations = 256;
    std::chrono::milliseconds hubNegotiationLifetime = std::chrono::seconds(30);

    // --- the scripted agent ---
    // Answers every new customer message; tests that want a quiet hub switch it off.
    bool agentEnabled = true;
    // After a customer's message: the read receipt, then the typing notice, then the reply.
    std::chrono::milliseconds agentReadDelay = std::chrono::milliseconds(500);
    std::chrono::milliseconds agentTypingDelay = std::chrono::milliseconds(1000);
    std::chrono::milliseconds agentReplyDelay = std::chrono::milliseconds(2000);

    // The token-free /control/... routes for tests and the demo; off unless asked for.
    bool controlEnabled = false;
};

} // namespace zorvane::chatserver
