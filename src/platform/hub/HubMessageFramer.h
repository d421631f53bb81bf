#pragma once

#include "platform/foundation/Result.h"
#include "platform/json/JsonItemFilter.h"

#include <cstddef>
#include <cstdint>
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
    // limit (complete or still growing) is never buffered whole: it is read as it comes, and the items of the
    // lists in its arguments (the messages of a reply) are left out, largest first, until those kept fit the
    // limit, so that the rest of the reply still comes. A message that cannot be kept so (over the limit
    // outside those items, or not JSON) is read through to its separator and counted as skipped; neither
    // exhausts memory nor ends the stream.
    Result<std::vector<std::string>> append(std::string_view bytes);
    void reset() {
        pending_.clear();
        filter_.reset();
        skipped_ = 0;
        leftOut_.clear();
        leftOutIds_.clear();
        taken_ = 0;
    }
    std::size_t pendingSize() const { return pending_.size(); }
    // The messages skipped since the last call.
    std::size_t takeSkipped() { return std::exchange(skipped_, 0); }
    // The console lines of the items left out of messages since the last call.
    std::vector<std::string> takeLeftOut() { return std::exchange(leftOut_, {}); }
    // The "id"s of the items left out of each message the last append returned, by the message's place
    // there (of very many, the first ones and the largest of the rest); the list may stop before the last
    // messages, which had none.
    std::vector<std::vector<std::int64_t>> takeLeftOutIds() { return std::exchange(leftOutIds_, {}); }
    std::size_t maximumMessageSize() const { return maximumMessageSize_; }
    // Whether a message past the limit is being read through.
    bool readingThrough() const { return filter_ != nullptr; }
    // The bytes taken so far: those of a message past the limit count only until it has failed, after which
    // they are passed over up to its separator.
    std::uint64_t taken() const { return taken_; }

  private:
    // Ends the oversized message being read: what it keeps, if anything.
    void finishOversized(std::vector<std::string>& messages);

    std::size_t maximumMessageSize_;
    std::string pending_;
    // Inside a message over the limit: its bytes go through this reader until its separator.
    std::unique_ptr<json::JsonItemFilter> filter_;
    std::size_t skipped_ = 0;
    std::vector<std::string> leftOut_;
    std::vector<std::vector<std::int64_t>> leftOutIds_;
    std::uint64_t taken_ = 0;
};

} // namespace zorvane
