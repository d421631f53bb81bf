#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::chatserver {

// The path and query parameters of a request target ("/api/Topic/GetTopicsByEmail?Email=a%40b"),
// percent-decoded.
class RequestTarget {
  public:
    // Absent for anything but an origin-form target.
    static std::optional<RequestTarget> parse(std::string_view target);

    const std::string& path() const { return path_; }
    // The first value of the parameter; names match without regard to case, as the organisation's
    // own service binds them.
    std::optional<std::string> param(std::string_view name) const;

  private:
    std::string path_;
    std::vector<std::pair<std::string, std::string>> params_;
};

} // namespace zorvane::chatserver
