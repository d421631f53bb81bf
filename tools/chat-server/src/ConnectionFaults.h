#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zorvane::chatserver {

// Faults of the hub connections themselves, switched on by tests and the demo to show how a client copes
// with a server that keeps failing: every connection dropped a while after its handshake, a bad frame (a
// text message that is not UTF-8) after each sync reply, and every negotiation refused as if its token
// were not accepted. Also counts the handshakes, so that a test can see how often a client came back.
// Every switch is off at first; any thread may use them.
class ConnectionFaults {
  public:
    // Each connection is dropped this long after its handshake, as a lost network would; none turns it off.
    void closeAfterHandshake(std::optional<std::chrono::milliseconds> delay);
    std::optional<std::chrono::milliseconds> closeDelay() const;

    // A bad frame follows each reply to "SyncMessages", which ends the connection at the client.
    void sendBadFrameAfterSync(bool on) { badFrameAfterSync_ = on; }
    bool sendsBadFrameAfterSync() const { return badFrameAfterSync_; }

    // Every negotiation is answered 401, as for an access token the hub does not accept, while the REST
    // API goes on issuing tokens.
    void refuseNegotiations(bool on) { refusesNegotiations_ = on; }
    bool refusesNegotiations() const { return refusesNegotiations_; }

    // Hub handshakes completed since the server started.
    void countHandshake() { ++handshakes_; }
    std::uint64_t handshakes() const { return handshakes_; }

  private:
    // Milliseconds; negative when off.
    std::atomic<std::int64_t> closeDelayMs_{-1};
    std::atomic<bool> badFrameAfterSync_{false};
    std::atomic<bool> refusesNegotiations_{false};
    std::atomic<std::uint64_t> handshakes_{0};
};

} // namespace zorvane::chatserver
