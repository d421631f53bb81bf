#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// Cuts the hub's text stream into records. Each record ends with the record separator 0x1E; a frame may
// hold several records, and one record may arrive split over several frames.
class HubFrameReader {
  public:
    static constexpr char recordSeparator = '\x1e';

    explicit HubFrameReader(std::size_t maxRecordBytes) : maxRecordBytes_(maxRecordBytes) {}

    // Adds the bytes of one frame and moves every record it completes, without its separator, to `out`.
    // False once a record with its separator would pass the limit, as the common hub server counts it (and the
    // widget); the reader is then spent.
    bool append(std::string_view bytes, std::vector<std::string>& out);
    // Bytes of an unfinished record waiting for the rest.
    std::size_t pendingBytes() const { return pending_.size(); }

  private:
    const std::size_t maxRecordBytes_;
    std::string pending_;
    bool failed_ = false;
};

} // namespace zorvane::chatserver
