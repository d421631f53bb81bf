#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane {

// Record-separator framing of the JSON hub protocol: every message ends with 0x1E, a WebSocket frame
// may carry several messages, and a message may be split over several frames.
class HubMessageFramer {
  public:
    static constexpr char recordSeparator = '\x1e';

    explicit HubMessageFramer(std::size_t maximumMessageSize) : maximumMessageSize_(maximumMessageSize) {}

    // The text with its separator, ready to send.
    static std::string frame(std::string_view message);

    // Adds received bytes and returns the messages they complete, in order. A message longer than the
    // limit (complete or still growing) is never buffered: its bytes are dropped up to its separator and it
    // is counted as skipped, so that one oversized message neither exhausts memory nor ends the stream.
    Result<std::vector<std::string>> append(std::string_view bytes);
    void reset() {
        pending_.clear();
        discarding_ = false;
        skipped_ = 0;
    }
    std::size_t pendingSize() const { return pending_.size(); }
    // The messages skipped since the last call.
    std::size_t takeSkipped() { return std::exchange(skipped_, 0); }
    std::size_t maximumMessageSize() const { return maximumMessageSize_; }

  private:
    std::size_t maximumMessageSize_;
    std::string pending_;
    // Inside a message over the limit: its bytes are dropped until its separator.
    bool discarding_ = false;
    std::size_t skipped_ = 0;
};

} // namespace zorvane
