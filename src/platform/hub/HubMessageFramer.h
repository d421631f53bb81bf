#pragma once

#include "platform/foundation/Result.h"
#include "platform/json/JsonItemFilter.h"

#include <cstddef>
#include <memory>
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
    // limit (complete or still growing) is never buffered whole: it is read as it comes, and each item of
    // the lists in its arguments (a message of a reply) that alone passes the limit is left out of it and
    // counted as trimmed, so that one oversized item costs only that item. A message that cannot be kept so
    // (still over the limit without those items, or not JSON) is dropped up to its separator and counted as
    // skipped; neither exhausts memory nor ends the stream.
    Result<std::vector<std::string>> append(std::string_view bytes);
    void reset() {
        pending_.clear();
        filter_.reset();
        skipped_ = 0;
        trimmed_ = 0;
    }
    std::size_t pendingSize() const { return pending_.size(); }
    // The messages skipped since the last call.
    std::size_t takeSkipped() { return std::exchange(skipped_, 0); }
    // The items left out of messages since the last call.
    std::size_t takeTrimmed() { return std::exchange(trimmed_, 0); }
    std::size_t maximumMessageSize() const { return maximumMessageSize_; }

  private:
    // Ends the oversized message being read: what it keeps, if anything.
    void finishOversized(std::vector<std::string>& messages);

    std::size_t maximumMessageSize_;
    std::string pending_;
    // Inside a message over the limit: its bytes go through this reader until its separator.
    std::unique_ptr<json::JsonItemFilter> filter_;
    std::size_t skipped_ = 0;
    std::size_t trimmed_ = 0;
};

} // namespace zorvane
