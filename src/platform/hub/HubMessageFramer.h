#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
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
    // limit (complete or still growing) is an error: an unbounded buffer would let a server exhaust memory.
    Result<std::vector<std::string>> append(std::string_view bytes);
    void reset() { pending_.clear(); }
    std::size_t pendingSize() const { return pending_.size(); }

  private:
    std::size_t maximumMessageSize_;
    std::string pending_;
};

} // namespace zorvane
